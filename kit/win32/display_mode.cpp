// Display modes on Windows: the desktop's mode, and the 640 x 480 full-screen
// mode with its fallbacks, restored on every way out. Leaves out what a change of
// mode means for a window (kit/shared/display_change.h).
#include <cstdlib>

#include "kit_log.h"
#include "win32_kit.h"

namespace {

bool g_changed = false;  // we changed the mode and have not put it back
int g_fullBits = 0;      // bits per pixel of the mode we set

const char* ChangeResult(LONG result) {
    switch (result) {
        case DISP_CHANGE_SUCCESSFUL: return "done";
        case DISP_CHANGE_BADMODE: return "mode not supported";
        case DISP_CHANGE_FAILED: return "the driver failed";
        case DISP_CHANGE_RESTART: return "needs a restart";
        case DISP_CHANGE_BADFLAGS: return "bad flags";
        case DISP_CHANGE_BADPARAM: return "bad parameter";
        case DISP_CHANGE_NOTUPDATED: return "not updated";
        default: return "refused";
    }
}

bool SetMode(int bitsPerPixel) {
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = 640;
    mode.dmPelsHeight = 480;
    mode.dmBitsPerPel = static_cast<DWORD>(bitsPerPixel);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    const LONG result = ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN);
    KitLog("full screen: 640 x 480 at %d bits per pixel: %s (%ld)", bitsPerPixel,
           ChangeResult(result), static_cast<long>(result));
    if (result != DISP_CHANGE_SUCCESSFUL) return false;
    if (!g_changed) {
        static const bool registered = std::atexit(LeaveFullScreenMode) == 0;
        (void)registered;
    }
    g_changed = true;
    g_fullBits = bitsPerPixel;
    return true;
}

}  // namespace

ScreenMode CurrentScreenMode() {
    ScreenMode now;
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode)) {
        now.width = static_cast<int>(mode.dmPelsWidth);
        now.height = static_cast<int>(mode.dmPelsHeight);
        now.bitsPerPixel = static_cast<int>(mode.dmBitsPerPel);
        now.refreshHz = static_cast<int>(mode.dmDisplayFrequency);
    }
    HDC screen = GetDC(nullptr);
    if (screen != nullptr) {
        if (now.width <= 0) now.width = GetDeviceCaps(screen, HORZRES);
        if (now.height <= 0) now.height = GetDeviceCaps(screen, VERTRES);
        if (now.bitsPerPixel <= 0)
            now.bitsPerPixel = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
        if (now.refreshHz <= 1) now.refreshHz = GetDeviceCaps(screen, VREFRESH);
        ReleaseDC(nullptr, screen);
    }
    if (now.refreshHz <= 1) now.refreshHz = 0;  // 0 and 1 both mean "the hardware's default"
    return now;
}

bool EnterFullScreenMode(const ScreenMode& desktop) {
    if (SetMode(16)) return true;
    // Many displays no longer offer 16-bit modes; drawing stays 16-bit anyway.
    return desktop.bitsPerPixel != 16 && desktop.bitsPerPixel > 0 && SetMode(desktop.bitsPerPixel);
}

bool ReenterFullScreenMode() { return g_fullBits > 0 && SetMode(g_fullBits); }

void LeaveFullScreenMode() {
    if (!g_changed) return;
    ChangeDisplaySettingsA(nullptr, 0);
    g_changed = false;
}
