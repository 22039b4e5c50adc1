// The Wayland platform's side of kit/platform.h, under its own names: each does what
// the Platform function of the same name after the prefix does. They are
// defined in window.cpp, keyboard.cpp and present.cpp of this folder and reach
// the shared kit through kWaylandPlatform (wayland_platform.cpp).
#pragma once
#include <string>

#include "../platform.h"

bool WaylandAnotherCopyRuns();
void WaylandReleaseCopyClaim();
bool WaylandOpen(const std::string& caption, bool fullscreen, std::string* whyNot);
void WaylandSetCaption(const std::string& caption);
void WaylandClose();
PixelFormat WaylandScreenFormat();
Framebuffer& WaylandBackBuffer();
void WaylandPumpEvents();
bool WaylandClosed();
bool WaylandActive();
bool WaylandHoldUntilActive();
void WaylandReturnToFullScreen();
bool WaylandPollDisplayChange(DesktopMode* before, DesktopMode* after);
void WaylandRebuildSurfaces();
bool WaylandKeyDown(int keyCode);  // keyboard.cpp
int WaylandPresent(const FrameRect& changed);  // present.cpp
