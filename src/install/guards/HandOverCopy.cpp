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

// Same size, same bytes, both read from their start. failure says why not:
// Hold for a read error.
bool SameBytes(HANDLE a, HANDLE b, CopyStart& result) {
    LARGE_INTEGER sizeA{}, sizeB{};
    const LARGE_INTEGER start{};
    if (!GetFileSizeEx(a, &sizeA) || !GetFileSizeEx(b, &sizeB) || !SetFilePointerEx(a, start, nullptr, FILE_BEGIN) ||
        !SetFilePointerEx(b, start, nullptr, FILE_BEGIN)) {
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

// ntdll's own test of whether two views are of one file: the loader's
// answer, on the image Windows keeps mapped, not on a name.
using AreMappedFilesTheSame = LONG(NTAPI*)(PVOID image, PVOID view);

}  // namespace

const char* HandOverFolderSecurity(bool elevated) { return elevated ? kBackupFolderSecurity : nullptr; }

HeldFile HoldFile(const std::string& path) {
    HeldFile held;
    held.path = path;
    held.file.Reset(framework::u8::CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
    if (!held.file) {
        held.error = GetLastError();
        return held;
    }
    held.fault = HeldFile::Fault::None;
    return held;
}

bool IsMappedImage(HANDLE file, HMODULE image) {
    AreMappedFilesTheSame same = nullptr;
    if (const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll"))
        same = reinterpret_cast<AreMappedFilesTheSame>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "NtAreMappedFilesTheSame")));
    const framework::UniqueHandle mapping(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!same || !image || !mapping) return false;
    void* view = MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0);
    if (!view) return false;
    const bool result = same(image, view) == 0;  // STATUS_SUCCESS
    UnmapViewOfFile(view);
    return result;
}

// The module's path names what was there at start-up only as long as nobody
// renamed it: Windows keeps a running image from being written, not from
// being renamed and replaced. Held first, then checked to be the mapped
// image, the file can no longer change, and the copy is compared with it.
HeldFile HoldOwnImage(const std::string& path) {
    HeldFile held = HoldFile(path);
    if (held.Held() && !IsMappedImage(held.file.Get(), GetModuleHandleW(nullptr))) {
        held.file.Reset();
        held.fault = HeldFile::Fault::NotImage;
        held.error = ERROR_SUCCESS;
    }
    return held;
}

CopyStart StartCheckedCopy(HeldFile original, const std::string& copy, std::wstring commandLine,
                           const std::string& folder, const CopyStartHooks& hooks) {
    if (original.fault == HeldFile::Fault::NotImage) return CopyStart::Failed(CopyStart::Failure::NotImage);
    if (!original.Held()) return CopyStart::Failed(CopyStart::Failure::Hold, original.error);
    if (const framework::fs::Result copied = framework::fs::CopyToNewFile(original.path, copy); !copied.Ok())
        return CopyStart::Failed(CopyStart::Failure::Copy, copied.error);
    if (hooks.afterCopy) hooks.afterCopy();
    // Read sharing only: from here until the start nobody can change,
    // rename or delete the copy; the loader opens it for reading and
    // executing, which this allows.
    framework::UniqueFile held(framework::u8::CreateFile(copy, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
    if (!held) return CopyStart::Failed(CopyStart::Failure::Hold, GetLastError());
    CopyStart result;
    // Whatever the name led to when it was copied, the copy starts only
    // with the held original's bytes.
    if (!SameBytes(original.file.Get(), held.Get(), result)) return result;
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
    case CopyStart::Failure::NotImage: return "the uninstaller's file is no longer the one that runs";
    case CopyStart::Failure::Differs: return "the copy's bytes are not the uninstaller's";
    case CopyStart::Failure::Start: return "the copy could not be started";
    }
    return "failed";
}

}  // namespace install
