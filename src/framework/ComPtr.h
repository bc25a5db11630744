// A move-only COM interface pointer and a balanced COM apartment.
#pragma once

#include <objbase.h>

#include <utility>

namespace framework {

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { Reset(); }
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& o) noexcept {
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
    void** Receive() {
        Reset();
        return reinterpret_cast<void**>(&p_);
    }
    // For the calls whose out-parameter is typed.
    T** Out() {
        Reset();
        return &p_;
    }

private:
    T* p_ = nullptr;
};

// One CoInitialize balanced by its CoUninitialize; Leave ends it early.
class ComApartment {
public:
    ComApartment() : ok_(SUCCEEDED(CoInitialize(nullptr))) {}
    ~ComApartment() { Leave(); }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    void Leave() {
        if (ok_) CoUninitialize();
        ok_ = false;
    }

private:
    bool ok_;
};

}  // namespace framework
