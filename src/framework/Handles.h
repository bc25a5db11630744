// Move-only owners of kernel, file, search, registry and timer handles, so
// that no early return leaks one.
#pragma once

#include <windows.h>

#include "UniqueOwner.h"

namespace framework {

struct FileTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Handle h) { CloseHandle(h); }
};
struct KernelTraits {  // processes, threads, events: null when absent
    using Handle = HANDLE;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { CloseHandle(h); }
};
struct FindTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Handle h) { FindClose(h); }
};
struct RegKeyTraits {
    using Handle = HKEY;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { RegCloseKey(h); }
};

using UniqueFile = UniqueOwner<FileTraits>;
using UniqueHandle = UniqueOwner<KernelTraits>;
using UniqueFind = UniqueOwner<FindTraits>;
using UniqueRegKey = UniqueOwner<RegKeyTraits>;

// A window timer, killed when the owner goes (or stopped early by Stop).
class WindowTimer {
public:
    WindowTimer() = default;
    ~WindowTimer() { Stop(); }
    WindowTimer(const WindowTimer&) = delete;
    WindowTimer& operator=(const WindowTimer&) = delete;

    // Replaces a running timer of the same owner; false when Windows refuses.
    bool Start(HWND hwnd, UINT_PTR id, UINT periodMs) {
        Stop();
        if (!SetTimer(hwnd, id, periodMs, nullptr)) return false;
        hwnd_ = hwnd;
        id_ = id;
        return true;
    }
    void Stop() {
        if (hwnd_) KillTimer(hwnd_, id_);
        hwnd_ = nullptr;
    }
    bool Running() const { return hwnd_ != nullptr; }

private:
    HWND hwnd_ = nullptr;
    UINT_PTR id_ = 0;
};

}  // namespace framework
