// Changes of the desktop's mode while a kit window is open. SDL 2.26 on X11 does
// not report them, so we listen for RandR's screen-change events on an X
// connection of our own. Leaves out what a change means for the window
// (kit/shared/display_change.h), every platform but X11, and full screen, where
// the kit changes the mode itself.
#pragma once
#include "../platform.h"  // DesktopMode

// Starts listening; false when there is no X display or it lacks RandR, and then
// PollDisplayChange never reports anything.
bool StartDisplayWatch();

// Never blocks. True when the desktop's mode differs from the one last reported
// (or from the one at start); before and after then hold both.
bool PollDisplayChange(DesktopMode* before, DesktopMode* after);

void StopDisplayWatch();
