/*
 * Makes folders under unguessable names: random bytes become hex digits after a prefix, and the
 * create call itself decides whether the name is free, so no gap lies between a check and the
 * making. The name test accepts the same shape, so length and digits must change in both together.
 */
#include "journal/FreshFolder.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "DllSearch.h"
#include "FileSystem.h"
#include "paths/InstallPath.h"
#include "Security.h"
#include "Utf8Api.h"

namespace install {
namespace {

// Each byte gives two hex digits, so 16 bytes make the 32 that follow the prefix.
constexpr size_t kRandomBytes = 16;

}  // namespace

bool SystemRandom(void* buffer, unsigned long size) {
    // Looked up, not imported: Windows' advapi32 forwards it to cryptbase, no
    // KnownDLL, which the loader would look for beside the program first.
    using GenRandomFn = BOOLEAN(WINAPI*)(PVOID, ULONG);
    const HMODULE advapi = framework::LoadSystemDll("advapi32.dll");
    if (!advapi) return false;
    // advapi32 exports RtlGenRandom under this name.
    const auto generate =
        reinterpret_cast<GenRandomFn>(reinterpret_cast<void*>(GetProcAddress(advapi, "SystemFunction036")));
    return generate && generate(buffer, size);
}

std::string CreateFreshFolder(const std::string& parentText, const std::string& prefix,
                              const RandomSource& random, const char* security) {
    if (security && !framework::SecurityAttributes(security).Valid()) return {};
    std::string parent = parentText;
    CutTrailingBackslash(parent);
    for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
        unsigned char bytes[kRandomBytes];
        if (!random(bytes, sizeof bytes)) return {};
        std::string path = parent + "\\" + prefix;
        static const char kDigits[] = "0123456789abcdef";
        for (unsigned char b : bytes) {
            // High half first: 0xA7 becomes "a7".
            path += kDigits[b >> 4];
            path += kDigits[b & 15];
        }
        // A name that is taken, a planted link included, is never used.
        const framework::fs::Result made = framework::fs::CreateFolder(path, security);
        if (made.Ok()) return path;
        // Only a taken name leads to another draw; after any other fault the error is set again
        // for the caller's GetLastError.
        if (made.fault != framework::fs::Fault::Exists) {
            SetLastError(made.error);
            return {};
        }
    }
    return {};
}

bool IsFreshFolderName(const std::string& name, const std::string& prefix) {
    // The length is tested first, which keeps the digit scan from starting past the end of a short
    // name.
    return name.size() == prefix.size() + 2 * kRandomBytes && name.compare(0, prefix.size(), prefix) == 0 &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](char c) {
               // Uppercase A to F is refused, as CreateFreshFolder writes lowercase only.
               return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
           });
}

}  // namespace install
