// The layout is written in 96-DPI units; a window shows it at its own DPI.
// One rounding rule for every coordinate keeps neighbours touching and each
// control exactly where the layout puts it times the scale.
#pragma once

namespace skin {

constexpr int kLayoutDpi = 96;

struct Scale {
    int dpi = kLayoutDpi;

    // units * dpi / 96, rounded half away from zero (as MulDiv does).
    int Px(int units) const {
        const long long n = static_cast<long long>(units) * dpi;
        return static_cast<int>(n >= 0 ? (n + kLayoutDpi / 2) / kLayoutDpi : -((-n + kLayoutDpi / 2) / kLayoutDpi));
    }
    double Factor() const { return static_cast<double>(dpi) / kLayoutDpi; }
    bool IsOne() const { return dpi == kLayoutDpi; }
    bool operator==(const Scale& o) const { return dpi == o.dpi; }
    bool operator!=(const Scale& o) const { return dpi != o.dpi; }

    // A DPI outside what any display reports is read as the layout's own.
    static Scale For(int dpi) { return Scale{dpi >= 48 && dpi <= 960 ? dpi : kLayoutDpi}; }
};

}  // namespace skin
