// TestKey: the keyboard state as SDL keeps it from the window's key events,
// looked up through the kit's key numbering (kit/core/key_map.h), plus the X
// server's own word for keys that were already down when the window appeared.
#include <SDL.h>

#include "../kit.h"
#include "key_map.h"
#include "screen.h"
#include "start_keys.h"

int TestKey(int keyCode) {
    if (!KitRunning()) return 0;
    SDL_PumpEvents();  // the state as it is now, not as of the last ProcessMessage
    if (!WaitWhileInactive()) return 0;
    const int usage = UsbUsageForKeyCode(keyCode);
    if (usage < 0) return 0;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    if (usage < count && state[usage] != 0) return 1;
    return HeldSinceStart(keyCode) ? 1 : 0;
}
