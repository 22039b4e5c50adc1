// What a window does about a change of the desktop's mode, on every platform.
// Pure; noticing the change is the platform's (PlatformPollDisplayChange).
#pragma once
#include "../platform.h"

// True when the window must close: the new mode packs pixels in 3 bytes, is 8 bits
// deep where the old one was not, or is smaller than 640 x 480. False when
// rebuilding the surfaces and reloading the pictures is enough.
bool ModeChangeClosesWindow(const DesktopMode& before, const DesktopMode& after);
