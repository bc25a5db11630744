// A folder nobody else can have prepared: a new one, under a name nobody
// can guess. The uninstaller's hand-over copy lives in one (loose in the
// temporary folder it would sit beside whatever lies there, DLLs named like
// system ones included), and so do an install's backups.
#pragma once

#include <functional>
#include <string>

namespace install {

// Fills buffer with size random bytes; false when it cannot.
using RandomSource = std::function<bool(void* buffer, unsigned long size)>;

// The system's cryptographic random (RtlGenRandom).
bool SystemRandom(void* buffer, unsigned long size);

constexpr int kFolderAttempts = 5;

// Creates a folder in parent named prefix and 32 random hex digits.
// CreateDirectory fails on a name that exists, so the folder is new; on a
// taken name another is drawn, kFolderAttempts names at most. The folder's
// path, or empty when none could be made. security: SDDL rights the folder
// gets as it is made (nothing made when they do not convert).
std::string CreateFreshFolder(const std::string& parent, const std::string& prefix,
                              const RandomSource& random = SystemRandom, const char* security = nullptr);

// True for the names CreateFreshFolder gives with that prefix.
bool IsFreshFolderName(const std::string& name, const std::string& prefix);

}  // namespace install
