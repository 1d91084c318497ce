/*
 * Creates a window, sets the pixel format from WindowPixelFormat on its device context, and makes
 * a new GL context current there. Each step that fails records a message in error_ and stops,
 * leaving the later handles null; the destructor releases only the handles that were made.
 * SetClientSize sizes the outer window so that its client area matches the size asked.
 */
#include "tests/support/GLWindow.h"

#include "tests/support/WindowPixelFormat.h"

namespace {
void RegisterOnce() {
    // The static flag keeps RegisterClassA to one call per process, however many windows are
    // built.
    static bool done = false;
    if (done) return;
    WNDCLASSA wc{};
    // CS_OWNDC gives the window its own device context, so the DC taken here keeps the pixel
    // format set on it.
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = GLWindow::kClassName;
    RegisterClassA(&wc);
    done = true;
}
}  // namespace

GLWindow::GLWindow(int width, int height, bool popup) {
    RegisterOnce();
    const DWORD style = (popup ? WS_POPUP : WS_OVERLAPPEDWINDOW) | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    hwnd_ = CreateWindowA(kClassName, "kestrel test", style, 0, 0, width, height, nullptr, nullptr,
                          GetModuleHandleA(nullptr), nullptr);
    if (!hwnd_) { error_ = "CreateWindowA failed"; return; }
    dc_ = GetDC(hwnd_);
    const PIXELFORMATDESCRIPTOR pfd = WindowPixelFormat();
    int format = ChoosePixelFormat(dc_, &pfd);
    if (format == 0) { error_ = "ChoosePixelFormat returned 0"; return; }
    if (!SetPixelFormat(dc_, format, &pfd)) { error_ = "SetPixelFormat failed"; return; }
    rc_ = wglCreateContext(dc_);
    if (!rc_) { error_ = "wglCreateContext failed"; return; }
    if (!wglMakeCurrent(dc_, rc_)) { error_ = "wglMakeCurrent failed"; return; }
}

GLWindow::~GLWindow() {
    if (rc_) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(rc_);
    }
    if (dc_) ReleaseDC(hwnd_, dc_);
    if (hwnd_) DestroyWindow(hwnd_);
}

bool GLWindow::SetClientSize(int width, int height) {
    RECT outer{}, client{};
    if (!GetWindowRect(hwnd_, &outer) || !GetClientRect(hwnd_, &client)) return false;
    // The border is the outer size less the client size: an outer width of 816 with a client width
    // of 800 gives 16, so asking for 640 sets 656.
    const int frameWidth = (outer.right - outer.left) - client.right;
    const int frameHeight = (outer.bottom - outer.top) - client.bottom;
    SetWindowPos(hwnd_, nullptr, 0, 0, width + frameWidth, height + frameHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Reads the client area again and returns true only when it came out exactly as asked.
    return GetClientRect(hwnd_, &client) && client.right == width && client.bottom == height;
}
