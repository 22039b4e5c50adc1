// The keyboard on SDL2: the state SDL keeps from the window's key events, looked
// up through the kit's key numbering (kit/core/key_map.h), plus the X server's own
// word for keys that were already down when the window appeared. When to look
// (pumping, the hold) is kit/shared/window_life.cpp's TestKey.
#include <SDL.h>

#include "../platform.h"
#include "key_map.h"
#include "start_keys.h"
#include "x11_platform.h"

bool X11KeyDown(int keyCode) {
    const int usage = UsbUsageForKeyCode(keyCode);
    if (usage < 0) return false;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    if (usage < count && state[usage] != 0) return true;
    return HeldSinceStart(keyCode);
}
