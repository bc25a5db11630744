// Move-only owners for the Win32 handles and COM pointers of the install
// engine, so that no early return leaks one.
#pragma once

#include <windows.h>

#include <utility>

#include "UniqueOwner.h"

namespace install {

using framework::UniqueOwner;

// CreateFile and CreateToolhelp32Snapshot report failure as INVALID_HANDLE_VALUE, so that value,
// not null, marks an empty owner.
struct FileTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Handle h) { CloseHandle(h); }
};
struct KernelTraits {  // processes, threads: null when absent
    using Handle = HANDLE;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { CloseHandle(h); }
};
// Search handles are closed by FindClose, not CloseHandle, so they need traits of their own
// although the empty value is the same.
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

// Owns one reference to a COM object and releases it on Reset or destruction. It adds no reference
// itself: a move hands the existing one over and leaves the source null.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { Reset(); }
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& o) noexcept {
        // Without this test a self-move would release the object and end up null.
        if (this != &o) {
            Reset();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    T* operator->() const { return p_; }
    T* Get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void Reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    // For out parameters, which overwrite the pointer: the old reference is released first or it
    // would leak. The callee's reference is taken over as it comes.
    void** Receive() {
        Reset();
        return reinterpret_cast<void**>(&p_);
    }

private:
    T* p_ = nullptr;
};

// One CoInitialize balanced by its CoUninitialize.
class ComApartment {
public:
    // S_FALSE, from a thread already initialised, counts as success and needs its own
    // CoUninitialize; a failed call must not be balanced.
    ComApartment() : ok_(SUCCEEDED(CoInitialize(nullptr))) {}
    ~ComApartment() {
        if (ok_) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool ok_;
};

}  // namespace install
