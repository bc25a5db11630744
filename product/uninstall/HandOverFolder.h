// A folder of its own for the uninstaller's hand-over copy. Loose in the
// temporary folder the copy would sit beside whatever else lies there, DLLs
// named like system ones included; in a new folder under a name nobody can
// guess, nothing sits beside it.
#pragma once

#include <functional>
#include <string>

namespace uninstall {

// Fills buffer with size random bytes; false when it cannot.
using RandomSource = std::function<bool(void* buffer, unsigned long size)>;

// The system's cryptographic random (RtlGenRandom).
bool SystemRandom(void* buffer, unsigned long size);

constexpr int kFolderAttempts = 5;

// Creates a folder in parent named "kvu" and 32 random hex digits.
// CreateDirectory fails on a name that exists, so the folder is new; on a
// taken name another is drawn, kFolderAttempts names at most. The folder's
// path, or empty when none could be made.
std::string CreateFreshFolder(const std::string& parent, const RandomSource& random = SystemRandom);

// True for the names CreateFreshFolder gives.
bool IsHandOverFolderName(const std::string& name);

}  // namespace uninstall
