// A move-only owner of one Win32 handle, closed by its traits on every path.
//   struct Traits { using Handle = ...; static Handle Invalid(); static void Close(Handle); };
#pragma once

#include <utility>

namespace framework {

template <typename Traits>
class UniqueOwner {
public:
    using Handle = typename Traits::Handle;
    UniqueOwner() = default;
    explicit UniqueOwner(Handle h) : h_(h) {}
    ~UniqueOwner() { Reset(); }
    UniqueOwner(UniqueOwner&& o) noexcept : h_(std::exchange(o.h_, Traits::Invalid())) {}
    UniqueOwner& operator=(UniqueOwner&& o) noexcept {
        if (this != &o) Reset(std::exchange(o.h_, Traits::Invalid()));
        return *this;
    }
    UniqueOwner(const UniqueOwner&) = delete;
    UniqueOwner& operator=(const UniqueOwner&) = delete;

    Handle Get() const { return h_; }
    explicit operator bool() const { return h_ != Traits::Invalid(); }
    // Closes what is held and takes h.
    void Reset(Handle h = Traits::Invalid()) {
        if (h_ != Traits::Invalid()) Traits::Close(h_);
        h_ = h;
    }
    Handle Release() { return std::exchange(h_, Traits::Invalid()); }
    // For APIs that hand back a new handle through a pointer.
    Handle* Receive() {
        Reset();
        return &h_;
    }

private:
    Handle h_ = Traits::Invalid();
};

}  // namespace framework
