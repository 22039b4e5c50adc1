// Changes of the desktop's mode while a kit window is open. SDL 2.26 on X11 does
// not report them, so we listen for RandR's screen-change events on an X
// connection of our own. Leaves out every platform but X11 and full screen, where
// the kit changes the mode itself.
#pragma once

struct DesktopMode {
    int width = 0;
    int height = 0;
    int depth = 0;         // significant bits per pixel
    int bitsPerPixel = 0;  // storage per pixel: 32 for the usual X "depth 24"
};

// Starts listening; false when there is no X display or it lacks RandR, and then
// PollDisplayChange never reports anything.
bool StartDisplayWatch();

// Never blocks. True when the desktop's mode differs from the one last reported
// (or from the one at start); before and after then hold both.
bool PollDisplayChange(DesktopMode* before, DesktopMode* after);

// What a window does about a change: true when it must close (the new mode packs
// pixels in 3 bytes, is 8 bits deep where the old one was not, or is smaller than
// 640 x 480); false when rebuilding the surfaces and reloading the pictures is enough.
bool ModeChangeClosesWindow(const DesktopMode& before, const DesktopMode& after);

void StopDisplayWatch();
