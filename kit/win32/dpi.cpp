// The density a window is drawn for on Windows: the DPI of the system and of the
// monitor a window is on (the manifest declares the program aware of each
// monitor's), and the window's outer rectangle for a client area at a DPI. The
// calls of Windows 10 1607 are looked up at run time, so that the program still
// starts on older systems, where the whole desktop has the screen's one DPI.
#include "win32_kit.h"  // first: windows.h before the other system headers

namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetDpiForSystemFn = UINT(WINAPI*)();
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

struct DpiCalls {
    GetDpiForWindowFn forWindow = nullptr;
    GetDpiForSystemFn forSystem = nullptr;
    AdjustWindowRectExForDpiFn adjust = nullptr;
};

template <typename Fn>
Fn Look(HMODULE user32, const char* name) {
    // The usual way to a function of unknown presence; its type is as documented.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

const DpiCalls& Calls() {
    static const DpiCalls calls = [] {
        DpiCalls found;
        if (HMODULE user32 = GetModuleHandleA("user32.dll")) {
            found.forWindow = Look<GetDpiForWindowFn>(user32, "GetDpiForWindow");
            found.forSystem = Look<GetDpiForSystemFn>(user32, "GetDpiForSystem");
            found.adjust = Look<AdjustWindowRectExForDpiFn>(user32, "AdjustWindowRectExForDpi");
        }
        return found;
    }();
    return calls;
}

int ScreenDpi() {
    int dpi = 0;
    if (HDC screen = GetDC(nullptr)) {
        dpi = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? dpi : kBaseDpi;
}

}  // namespace

int SystemDpi() {
    const UINT dpi = Calls().forSystem != nullptr ? Calls().forSystem() : 0;
    return dpi > 0 ? static_cast<int>(dpi) : ScreenDpi();
}

int WindowDpi(HWND window) {
    const UINT dpi = Calls().forWindow != nullptr ? Calls().forWindow(window) : 0;
    return dpi > 0 ? static_cast<int>(dpi) : SystemDpi();
}

RECT OuterRect(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, int dpi) {
    RECT frame{0, 0, clientWidth, clientHeight};
    if (Calls().adjust == nullptr ||
        !Calls().adjust(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi))) {
        frame = RECT{0, 0, clientWidth, clientHeight};
        AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    }
    return frame;
}
