// The Win32 window and its life: the kit's window class, the window (640 x 480
// in the desktop's units, at the density of its monitor) or full screen, its
// messages (focus, minimising, closing, the session's end, display changes and
// densities, screen saver), the screen's pixel format and the hold while inactive.
// The one-copy check is single_instance.cpp's. The kit operations themselves are
// kit/shared/window_life.cpp's; keys are keyboard.cpp's and frames present.cpp's.
#include "win32_kit.h"  // first: windows.h before the other system headers

#include <imm.h>

#include <cstdint>
#include <cstdlib>

#include "../kit.h"
#include "../platform.h"
#include "display_scale.h"
#include "kit_log.h"
#include "system_message.h"

namespace {

constexpr int kWidth = kKitWidth;
constexpr int kHeight = kKitHeight;
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kFullScreenStyle = WS_POPUP;
// Named here: older headers leave them out below Windows 10.
constexpr UINT kWmDpiChanged = 0x02E0;
constexpr UINT kWmGetDpiScaledSize = 0x02E4;

std::string g_caption;

struct WindowState {
    HWND window = nullptr;
    bool classRegistered = false;
    bool closed = false;
    bool fullscreen = false;
    bool realMode = false;  // full screen in a 640 x 480 display mode we set
    bool active = true;     // the window starts active
    bool minimised = false;
    // It went inactive since the kit last looked, even if it is active again by
    // now: the keys were lost, and full screen must be taken back.
    bool wentInactive = false;
    PixelFormat format = PixelFormat::Xrgb8888;
    int dpi = kBaseDpi;  // a window's client area is 640 x 480 at this, in units of 96
    ScreenMode desktop;  // the last mode known, for display-change reports
    bool displayChanged = false;
    DesktopMode changedFrom;
    DesktopMode changedTo;
    bool readThisPass = false;  // the messages were read since the last present
    int64_t lastReadNs = 0;     // when they were last read
};

WindowState g;

// The windowed screen's format is the desktop's. Empty reason: usable.
std::string DesktopFormat(const ScreenMode& desktop, PixelFormat* format) {
    if (desktop.width < kWidth || desktop.height < kHeight)
        return "the desktop (" + std::to_string(desktop.width) + " x " +
               std::to_string(desktop.height) + ") is smaller than the 640 x 480 window";
    switch (desktop.bitsPerPixel) {
        case 32: *format = PixelFormat::Xrgb8888; return {};
        case 16: *format = PixelFormat::Rgb565; return {};
        case 15: *format = PixelFormat::Rgb555; return {};
        case 24:
            return "the desktop packs its pixels in 3 bytes (24 bits per pixel); a window needs "
                   "16 or 32";
        default: break;
    }
    return "the desktop has " + std::to_string(desktop.bitsPerPixel) +
           " bits per pixel; a window needs 16 or 32";
}

// 640 x 480 in the desktop's units: at 200 % (192 DPI) twice as many pixels each
// way, at 150 % one and a half times; present fits the frame in by a whole factor.
SIZE ClientAt(int dpi) {
    return SIZE{ScaledLength(kWidth, dpi, kBaseDpi), ScaledLength(kHeight, dpi, kBaseDpi)};
}

SIZE OuterSizeAt(int dpi) {
    const SIZE client = ClientAt(dpi);
    const RECT frame = OuterRect(client.cx, client.cy, kWindowStyle, 0, dpi);
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

void LogScale(int dpi, const char* why) {
    KitLog("scale: %g (%d DPI%s)", dpi / static_cast<double>(kBaseDpi), dpi, why);
}

// The window came to a monitor of another density: the size Windows suggests
// (our own, from WM_GETDPISCALEDSIZE) where it suggests, and the frame planned
// for the new client area before anything is painted.
void FollowDpi(int dpi, const RECT* suggested) {
    if (dpi <= 0 || dpi == g.dpi) return;
    g.dpi = dpi;
    LogScale(dpi, ", the monitor the window is on");
    if (suggested != nullptr) {
        SetWindowPos(g.window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        const SIZE outer = OuterSizeAt(dpi);
        SetWindowPos(g.window, nullptr, 0, 0, outer.cx, outer.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ReplanPresent(g.format);
}

// Held back only while we are the active window; otherwise Windows decides.
void HoldScreenSaverBack(bool hold) {
    SetThreadExecutionState(hold ? ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED
                                 : ES_CONTINUOUS);
}

// Covers the whole screen as it is now (full screen only).
void CoverScreen() {
    SetWindowPos(g.window, HWND_TOPMOST, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                 GetSystemMetrics(SM_CYSCREEN), SWP_SHOWWINDOW | SWP_FRAMECHANGED);
}

void OnActivation(bool active, bool minimised) {
    const bool was = g.active && !g.minimised;
    g.active = active;
    g.minimised = minimised;
    const bool now = g.active && !g.minimised;
    if (was == now) return;
    HoldScreenSaverBack(now);
    if (now) return;
    g.wentInactive = true;
    ForgetKeys();  // keys held or pressed while inactive are lost
    if (g.fullscreen) {
        // Out of the way of the window the user switched to, on the desktop's own
        // mode. Not minimised: under Wine a window manager without minimising
        // hands the window straight back, activated.
        LeaveFullScreenMode();
        SetWindowPos(g.window, HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SetWindowPos(g.window, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

void NoteDisplayChange(int bitsPerPixel, int width, int height) {
    if (bitsPerPixel == g.desktop.bitsPerPixel && width == g.desktop.width &&
        height == g.desktop.height)
        return;  // told again of the mode we know
    DesktopMode before{g.desktop.width, g.desktop.height, g.desktop.bitsPerPixel,
                       g.desktop.bitsPerPixel};
    if (!g.displayChanged) g.changedFrom = before;  // several in a row: the first old mode counts
    g.changedTo = DesktopMode{width, height, bitsPerPixel, bitsPerPixel};
    g.displayChanged = true;
    g.desktop.width = width;
    g.desktop.height = height;
    g.desktop.bitsPerPixel = bitsPerPixel;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            NoteKeyMessage(wParam, lParam, true);
            if (message == WM_SYSKEYDOWN) break;  // Alt+F4 and the system menu need the default
            return 0;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            NoteKeyMessage(wParam, lParam, false);
            if (message == WM_SYSKEYUP) break;
            return 0;
        case WM_ACTIVATE:
            OnActivation(LOWORD(wParam) != WA_INACTIVE, HIWORD(wParam) != 0);
            break;
        case WM_SIZE:
            if (wParam == SIZE_MINIMIZED)
                OnActivation(g.active, true);
            else if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED)
                OnActivation(g.active, false);
            break;
        case WM_SYSCOMMAND:
            switch (wParam & 0xFFF0) {
                case SC_SCREENSAVE:
                case SC_MONITORPOWER:
                    if (g.active && !g.minimised) return 0;  // not while we are in front
                    break;
                case SC_KEYMENU:
                    // Alt or F10 alone would enter the menu loop and stop the frames;
                    // Alt+Space (lParam ' ') still opens the system menu.
                    if (lParam == 0) return 0;
                    break;
                default: break;
            }
            break;
        case WM_SETCURSOR:
            if (g.fullscreen && LOWORD(lParam) == HTCLIENT) {
                SetCursor(nullptr);
                return TRUE;
            }
            break;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            if (dc != nullptr) RepaintWindow(dc);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // every pixel is painted from the back buffer
        case kWmGetDpiScaledSize:
            if (!g.fullscreen) {
                *reinterpret_cast<SIZE*>(lParam) = OuterSizeAt(static_cast<int>(LOWORD(wParam)));
                return TRUE;
            }
            break;
        case kWmDpiChanged:
            // Full screen covers the screen in its pixels whatever their density.
            if (!g.fullscreen)
                FollowDpi(static_cast<int>(LOWORD(wParam)), reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_DISPLAYCHANGE:
            // The new mode is in the message; asking the system may still give the old one.
            NoteDisplayChange(static_cast<int>(wParam), LOWORD(lParam), HIWORD(lParam));
            return 0;
        case WM_CLOSE:  // close box, Alt+F4: the next ProcessMessage gives -1
            g.closed = true;
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            if (wParam != 0) {
                // Windows may end the process as soon as this returns, so the
                // orderly end a close gets through the next ProcessMessage (the
                // display's mode back, the log's last lines) happens here instead,
                // with the exit code a close gives.
                g.closed = true;
                ShutDown();
                std::exit(0);
            }
            return 0;
        default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// True when the class is there to use, registered now or by an earlier window of
// this process; otherwise *error is the registration's own reason.
bool RegisterKitClass(DWORD* error) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // A window of its own device context: GetDC then hands back the same one each
    // present instead of building a fresh one with every default object selected,
    // which under Wine cost more than the copy itself (about a third of a pass).
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kKitWindowClass;
    SetLastError(0);
    if (RegisterClassExA(&windowClass) != 0) return true;
    *error = GetLastError();
    return *error == ERROR_CLASS_ALREADY_EXISTS;
}

// The window, or null with *error the creation's own reason (cleared right before
// it: a code read after a failure may otherwise be one an earlier call left).
HWND MakeWindow(const ScreenMode& screen, DWORD* error) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    HWND window = nullptr;
    if (g.fullscreen) {
        const int width = GetSystemMetrics(SM_CXSCREEN);
        const int height = GetSystemMetrics(SM_CYSCREEN);
        SetLastError(0);
        window = CreateWindowExA(WS_EX_TOPMOST | WS_EX_APPWINDOW, kKitWindowClass,
                                 g_caption.c_str(), kFullScreenStyle, 0, 0, width, height, nullptr,
                                 nullptr, instance, nullptr);
    } else {
        const SIZE client = ClientAt(g.dpi);
        const RECT frame = OuterRect(client.cx, client.cy, kWindowStyle, 0, g.dpi);
        const int outerWidth = frame.right - frame.left;
        const int outerHeight = frame.bottom - frame.top;
        // The client area, not the frame, is centred on the desktop.
        const int x = (screen.width - client.cx) / 2 + frame.left;
        const int y = (screen.height - client.cy) / 2 + frame.top;
        SetLastError(0);
        window = CreateWindowExA(0, kKitWindowClass, g_caption.c_str(), kWindowStyle, x, y,
                                 outerWidth, outerHeight, nullptr, nullptr, instance, nullptr);
    }
    if (window == nullptr) *error = GetLastError();
    return window;
}

bool FailOpen(std::string* whyNot, const std::string& reason) {
    *whyNot = reason;
    if (g.window != nullptr) DestroyWindow(g.window);
    LeaveFullScreenMode();
    g = WindowState{};
    return false;
}

void DrainMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            g.closed = true;
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace

void PlatformSetCaption(const std::string& caption) {
    g_caption = caption;
    if (g.window != nullptr) SetWindowTextA(g.window, g_caption.c_str());
}

bool PlatformOpen(const std::string& caption, bool fullscreen, std::string* whyNot) {
    g_caption = caption;
    g = WindowState{};
    g.fullscreen = fullscreen;
    const ScreenMode desktop = CurrentScreenMode();
    g.desktop = desktop;
    KitLog("desktop: %d x %d, %d bits per pixel, %d Hz", desktop.width, desktop.height,
           desktop.bitsPerPixel, desktop.refreshHz);
    double refreshHz = desktop.refreshHz;
    if (fullscreen) {
        // Always 16 bits, whatever the display can switch to: drawn at 5-6-5 and
        // widened by GDI where the display stays deeper.
        g.format = PixelFormat::Rgb565;
        g.realMode = EnterFullScreenMode(desktop);
        if (g.realMode) {
            refreshHz = CurrentScreenMode().refreshHz;
        } else {
            if (desktop.width < kWidth || desktop.height < kHeight)
                return FailOpen(whyNot, "the display has no 640 x 480 mode and is smaller than that");
            KitLog("full screen: no 640 x 480 mode; scaling up on the %d x %d desktop",
                   desktop.width, desktop.height);
        }
    } else {
        const std::string why = DesktopFormat(desktop, &g.format);
        if (!why.empty()) return FailOpen(whyNot, why);
        g.dpi = SystemDpi();
        LogScale(g.dpi, "");
        const SIZE client = ClientAt(g.dpi);
        KitLog("window: %d x %d, centred", static_cast<int>(client.cx), static_cast<int>(client.cy));
    }
    KitLog("screen pixel format: %s", PixelFormatName(g.format));

    DWORD error = 0;
    if (!RegisterKitClass(&error))
        return FailOpen(whyNot, "cannot register the window class: " + SystemMessage(error));
    g.classRegistered = true;
    g.window = MakeWindow(desktop, &error);
    if (g.window == nullptr)
        return FailOpen(whyNot, "cannot create the window: " + SystemMessage(error));
    // The monitor it was made on may have a density of its own.
    if (!fullscreen) FollowDpi(WindowDpi(g.window), nullptr);
    ImmAssociateContextEx(g.window, nullptr, 0);  // no input method
    ResetKeyboard();
    if (fullscreen) CoverScreen();
    ShowWindow(g.window, SW_SHOWNORMAL);
    SetForegroundWindow(g.window);
    if (fullscreen) ShowCursor(FALSE);
    UpdateWindow(g.window);
    HoldScreenSaverBack(true);
    OpenPresent(g.window, g.format, refreshHz);
    if (fullscreen) {
        const ScreenMode now = CurrentScreenMode();
        KitLog("full screen: display at %d x %d, %d Hz", now.width, now.height, now.refreshHz);
    }
    return true;
}

void PlatformClose() {
    if (g.window == nullptr) return;
    ClosePresent();
    HoldScreenSaverBack(false);
    if (g.fullscreen) ShowCursor(TRUE);
    DestroyWindow(g.window);
    g.window = nullptr;
    LeaveFullScreenMode();
    DrainMessages();
    UnregisterClassA(kKitWindowClass, GetModuleHandleA(nullptr));
    g = WindowState{};
}

PixelFormat PlatformScreenFormat() { return g.format; }

Framebuffer& PlatformBackBuffer() { return PresentBackBuffer(); }

// The messages are read once a pass: ProcessMessage and the several TestKey
// calls of one pass come within microseconds of each other, and nothing they
// could see arrives that fast (under Wine each read is a round trip to its
// server). A caller that looks again without presenting (a loop waiting for a
// key) reads afresh once this much time has passed.
constexpr int64_t kReadAgainNs = 1000000;

void PlatformPumpEvents() {
    const int64_t now = PlatformMonotonicNs();
    if (g.readThisPass && now - g.lastReadNs < kReadAgainNs) return;
    g.readThisPass = true;
    g.lastReadNs = now;
    DrainMessages();
}

void NotePassEnded() { g.readThisPass = false; }

bool PlatformClosed() { return g.closed; }

bool PlatformActive() { return g.active && !g.minimised && !g.wentInactive; }

bool PlatformHoldUntilActive() {
    g.wentInactive = false;
    while (!g.closed && !PlatformActive()) {
        WaitMessage();  // no CPU until something arrives
        DrainMessages();
        g.wentInactive = false;  // a switch away and back while held is still one hold
    }
    NoteWholeFrameDue();
    g.readThisPass = false;
    return !g.closed;
}

void PlatformReturnToFullScreen() {
    if (!g.fullscreen) return;
    if (g.realMode && !ReenterFullScreenMode())
        KitLog("full screen: the 640 x 480 mode could not be set again; scaling instead");
    // Activated while still minimised, the window would have no keyboard focus.
    if (IsIconic(g.window)) ShowWindow(g.window, SW_RESTORE);
    CoverScreen();
    SetFocus(g.window);
    ReplanPresent(g.format);
}

bool PlatformPollDisplayChange(DesktopMode* before, DesktopMode* after) {
    if (!g.displayChanged) return false;
    g.displayChanged = false;
    *before = g.changedFrom;
    *after = g.changedTo;
    return true;
}

void PlatformRebuildSurfaces() {
    // The program packed its colours once, in the format drawing had at the start;
    // read in another format they would show as other colours. So drawing keeps
    // that format and the rebuilt present path converts to the new mode.
    ReplanPresent(g.format);
}
