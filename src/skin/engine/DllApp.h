// The skin engine's exported interface. Another program may load the setup
// executable as a library and drive the skin through getPointer: the order
// of the virtual operations below is part of that interface and must not
// change. Objects are freed through Release, never deleted by the caller.
#pragma once

#include <windows.h>

class DllApp {
public:
    virtual void AttachPage(HWND hwnd, int pageIndex) = 0;
    virtual void Release() = 0;
    virtual void PaintWindow(HWND hwnd) = 0;
    // Copies a hint of at most 100 bytes, terminating zero included.
    virtual int MouseEvent(HWND hwnd, int x, int y, unsigned char pressState, char* hintText) = 0;
    virtual void ResizeWindow(HWND hwnd) = 0;
    virtual HDC GetCanvasDC() = 0;
    virtual int GetBodyX(int windowIndex) = 0;
    virtual int GetBodyY(int windowIndex) = 0;
    virtual int GetBodyWidth(int windowIndex) = 0;
    virtual int GetBodyHeight(int windowIndex) = 0;
    virtual void ShowPicture(const char* path, int x, int y) = 0;
    virtual void DetachWindow(HWND hwnd) = 0;
    virtual void CommitScroll() = 0;
    virtual void FillCanvas(COLORREF colour) = 0;
    virtual HDC EnterFullScreen(HWND hwnd, const char* path) = 0;
    virtual void PaintFullScreen(HWND hwnd) = 0;
    virtual void SetScrollOffset(int x, int y) = 0;
    virtual void SetTitleText(HWND hwnd, const char* text) = 0;
    // order holds count indices into the first window's bar button list.
    virtual bool ArrangeBarButtons(const int* order, int count) = 0;
    virtual COLORREF GetBackgroundColour() = 0;
    virtual int GetCommittedScrollX() = 0;
    virtual int GetCommittedScrollY() = 0;
    virtual void TickAnimations(HWND hwnd) = 0;
    // Added after the ones above, which keep their places.
    // The window's DPI (it moved to another display): the page is laid out,
    // its pictures and fonts made again for it.
    virtual void SetWindowDpi(HWND hwnd, int dpi) = 0;
    // The button with this identifier shows the keyboard's focus mark; 0 for
    // none.
    virtual void SetFocusControl(HWND hwnd, int id) = 0;
    // The page's text lines, then its buttons, as drawn last; at most
    // capacity of them are written. Returns how many the page has.
    virtual int GetPageControls(HWND hwnd, struct SkinControlInfo* out, int capacity) = 0;
    // The focus mark around a rectangle of client pixels instead (a real
    // control over the page and its label); null for none.
    virtual void SetFocusRect(HWND hwnd, const RECT* rect) = 0;

protected:
    ~DllApp() = default;
};

enum SkinControlKind : int { kSkinText = 1, kSkinButton = 2 };

// One control of a page as a screen reader or the keyboard needs it.
struct SkinControlInfo {
    int id;          // the button's identifier; 0 for a text
    int kind;        // SkinControlKind
    RECT rect;       // client pixels; a text's once it was drawn
    int state;       // normal 1, hover 2, pressed 3
    int hidden;
    int focused;     // shows the focus mark
    const char* text;  // GBK: a text's line, a button's hint; the engine keeps it
};

// A picture file drawable onto any device context.
class ZyCImage {
public:
    // "1" when drawn, "0" when nothing was drawn; the text is static.
    virtual const char* Draw(HDC dc, int x, int y, int width, int height) = 0;
    virtual void Release() = 0;

protected:
    ~ZyCImage() = default;
};

constexpr size_t kHintTextBytes = 100;

// The exports' calling convention, written out so that no compiler option
// can change what 32-bit callers see: cdecl, undecorated names ("getPointer",
// not "getPointer@16"). x86_64 has one convention and ignores it.
#define KELVO_EXPORT_CALL __cdecl

extern "C" {
// Texts are byte buffers (GB2312 XML) with their lengths; no zero needed.
// Null when the layout does not parse or has no root element.
DllApp* KELVO_EXPORT_CALL getPointer(const char* layout, unsigned long layoutLength, const char* registry,
                                     unsigned long registryLength);
ZyCImage* KELVO_EXPORT_CALL createImage(const char* path);
}

// What a program that loads the setup executable takes from GetProcAddress.
using GetPointerFn = DllApp*(KELVO_EXPORT_CALL*)(const char*, unsigned long, const char*, unsigned long);
using CreateImageFn = ZyCImage*(KELVO_EXPORT_CALL*)(const char*);
