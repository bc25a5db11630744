// What every skin control shares that mouse tracking and layout need,
// without Windows: position, size, identifier, state, hit rectangle, type
// name, hint and the hidden flag.
#pragma once

#include <string>

namespace skin {

enum ControlState : int { Normal = 1, Hover = 2, Pressed = 3 };

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    // Right and bottom edges are outside.
    bool Contains(int px, int py) const { return left <= px && px < right && top <= py && py < bottom; }
    bool operator==(const Rect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

class ControlCore {
public:
    ControlCore(int x, int y, int width, int height, int id)
        : x_(x), y_(y), width_(width), height_(height), id_(id), rect_{x, y, x + width, y + height} {}
    virtual ~ControlCore() = default;
    ControlCore(const ControlCore&) = delete;
    ControlCore& operator=(const ControlCore&) = delete;

    int X() const { return x_; }
    int Y() const { return y_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Id() const { return id_; }
    int State() const { return state_; }
    const Rect& HitRect() const { return rect_; }
    const std::string& TypeName() const { return typeName_; }
    bool Hidden() const { return hidden_; }
    const std::string& Hint() const { return hint_; }

    void SetState(int state) { state_ = state; }
    void SetRect(int left, int top, int right, int bottom) { rect_ = {left, top, right, bottom}; }
    void SetTypeName(std::string name) { typeName_ = std::move(name); }
    void SetHint(std::string hint) { hint_ = std::move(hint); }
    void SetHidden(bool hidden) { hidden_ = hidden; }

protected:
    void SetWidth(int width) { width_ = width; }

private:
    int x_, y_, width_, height_, id_;
    int state_ = Normal;
    Rect rect_;
    std::string typeName_;
    bool hidden_ = false;
    std::string hint_;
};

// A coordinate that counts from the far edge when negative.
inline int ResolveCoordinate(int value, int extent) { return value >= 0 ? value : extent + value; }

}  // namespace skin
