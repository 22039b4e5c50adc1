// TestKey: the keyboard state as SDL keeps it from the window's key events,
// looked up through the kit's key numbering (kit/core/key_map.h).
#include <SDL.h>

#include "../kit.h"
#include "key_map.h"
#include "screen.h"

int TestKey(int keyCode) {
    if (!KitRunning()) return 0;
    SDL_PumpEvents();  // the state as it is now, not as of the last ProcessMessage
    if (!WaitWhileInactive()) return 0;
    const int usage = UsbUsageForKeyCode(keyCode);
    if (usage < 0) return 0;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    return usage < count && state[usage] != 0 ? 1 : 0;
}
