// Keys held before the window appeared. A key pressed before the window existed
// sends it no event, and SDL on X11 reads the held keys only some time after
// focus arrives, so Escape held while the program starts would be missed for the
// first frames. The keys down at the first look are remembered from the X server,
// and while one of them stays down it is asked about directly; once it is up,
// SDL's state alone counts.
#include "start_keys.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "key_map.h"
#include "window_handle.h"

namespace {

struct StartKeys {
    SDL_Window* window = nullptr;  // the window the snapshot belongs to
    Display* display = nullptr;
    char held[32] = {};  // XQueryKeymap's bit per X key code
};

StartKeys g_start;

bool Bit(const char* keys, int keycode) { return (keys[keycode / 8] >> (keycode % 8)) & 1; }

void TakeStartKeys() {
    g_start = StartKeys{};
    g_start.window = KitWindow();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (KitWindow() == nullptr || !SDL_GetWindowWMInfo(KitWindow(), &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return;
    Display* display = info.info.x11.display;
    // Only servers numbering keys the evdev way (Escape 9, Up 111) are understood.
    if (XKeysymToKeycode(display, XK_Escape) != 9 || XKeysymToKeycode(display, XK_Up) != 111)
        return;
    g_start.display = display;
    XQueryKeymap(display, g_start.held);
}

}  // namespace

// Whether a key down since the start still is; forgets it once released.
bool HeldSinceStart(int keyCode) {
    if (g_start.window != KitWindow()) TakeStartKeys();
    const int evdev = EvdevKeycodeForKeyCode(keyCode);
    if (g_start.display == nullptr || evdev < 0) return false;
    const int x = evdev + 8;
    if (!Bit(g_start.held, x)) return false;
    char now[32];
    XQueryKeymap(g_start.display, now);
    if (Bit(now, x)) return true;
    g_start.held[x / 8] = static_cast<char>(g_start.held[x / 8] & ~(1 << (x % 8)));
    return false;
}

