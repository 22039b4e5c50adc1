// One copy of a kit program per X display: the check Initialise makes before SDL
// starts. Only X11 is covered; on any other platform, or with no reachable
// display, nothing is checked and SDL's own start-up reports what is wrong.
#pragma once
// The class name asked for is the kit's (kKitWindowClass in kit/platform.h), which
// every kit window carries as its WM_CLASS.

enum class InstanceCheck {
    First,        // no other kit window on this display; the claim is held until released
    AnotherRuns,  // a kit window, or a kit program about to make one, is already there
    NotChecked,   // no X display to check (unreachable, or SDL asked for another driver)
};

// Puts windowClass into SDL_VIDEO_X11_WMCLASS for the windows SDL will make, then
// looks for a top-level window of that class or a running claim on this display,
// and claims the display when there is neither. Call before SDL_Init. The claim is
// an unmapped window named "<windowClass> instance claim" owning a selection.
InstanceCheck ClaimSingleInstance(const char* windowClass);

// Gives the claim up; call at shut down, after the window has gone. Safe to call
// when nothing was claimed.
void ReleaseSingleInstance();
