#include "guards/HandOverCopy.h"

#include <algorithm>
#include <vector>

#include "FileSystem.h"
#include "paths/FolderRights.h"
#include "Utf8Api.h"

namespace install {
namespace {

constexpr DWORD kChunk = 64 * 1024;

// Reads up to size bytes; false on a read error.
bool ReadChunk(HANDLE file, std::vector<char>& buffer, DWORD& got) {
    got = 0;
    return ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) != FALSE;
}

// Same size, same bytes. failure says why not: Hold for a read error.
bool SameBytes(HANDLE a, HANDLE b, CopyStart& result) {
    LARGE_INTEGER sizeA{}, sizeB{};
    if (!GetFileSizeEx(a, &sizeA) || !GetFileSizeEx(b, &sizeB)) {
        result = CopyStart::Failed(CopyStart::Failure::Hold, GetLastError());
        return false;
    }
    if (sizeA.QuadPart != sizeB.QuadPart) {
        result = CopyStart::Failed(CopyStart::Failure::Differs);
        return false;
    }
    std::vector<char> bufferA(kChunk), bufferB(kChunk);
    for (;;) {
        DWORD gotA = 0, gotB = 0;
        if (!ReadChunk(a, bufferA, gotA) || !ReadChunk(b, bufferB, gotB)) {
            result = CopyStart::Failed(CopyStart::Failure::Hold, GetLastError());
            return false;
        }
        if (gotA != gotB || !std::equal(bufferA.data(), bufferA.data() + gotA, bufferB.data())) {
            result = CopyStart::Failed(CopyStart::Failure::Differs);
            return false;
        }
        if (gotA == 0) return true;
    }
}

}  // namespace

const char* HandOverFolderSecurity(bool elevated) { return elevated ? kBackupFolderSecurity : nullptr; }

CopyStart StartCheckedCopy(const std::string& original, const std::string& copy, std::wstring commandLine,
                           const std::string& folder, const CopyStartHooks& hooks) {
    if (const framework::fs::Result copied = framework::fs::CopyToNewFile(original, copy); !copied.Ok())
        return CopyStart::Failed(CopyStart::Failure::Copy, copied.error);
    if (hooks.afterCopy) hooks.afterCopy();
    // Read sharing only: from here until the start nobody can change,
    // rename or delete the copy; the loader opens it for reading and
    // executing, which this allows.
    framework::UniqueFile held(framework::u8::CreateFile(copy, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
    // The running image: Windows keeps it from being written while it runs.
    framework::UniqueFile self(framework::u8::CreateFile(original, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                                         nullptr, OPEN_EXISTING,
                                                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
    if (!held || !self) return CopyStart::Failed(CopyStart::Failure::Hold, GetLastError());
    CopyStart result;
    if (!SameBytes(self.Get(), held.Get(), result)) return result;
    if (hooks.whileHeld) hooks.whileHeld();
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(framework::Wide(copy).c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        framework::Wide(folder).c_str(), &startup, &process))
        return CopyStart::Failed(CopyStart::Failure::Start, GetLastError());
    result.failure = CopyStart::Failure::None;
    result.process.Reset(process.hProcess);
    result.thread.Reset(process.hThread);
    return result;
}

const char* Describe(CopyStart::Failure failure) {
    switch (failure) {
    case CopyStart::Failure::None: return "started";
    case CopyStart::Failure::Copy: return "the copy could not be made";
    case CopyStart::Failure::Hold: return "the copy could not be held and read";
    case CopyStart::Failure::Differs: return "the copy's bytes are not the uninstaller's";
    case CopyStart::Failure::Start: return "the copy could not be started";
    }
    return "failed";
}

}  // namespace install
