// Keys that were already down when the window appeared (start_keys.cpp). Kept
// apart from keyboard.cpp because it speaks to the X server directly.
#pragma once

// Whether the key with this code (kit numbering) has been held since before the
// window's first TestKey and still is. False on displays other than X11.
bool HeldSinceStart(int keyCode);
