// The X11 platform's side of kit/platform.h, under its own names: each does what
// the Platform function of the same name after the prefix does. They are
// defined in window.cpp, keyboard.cpp and present.cpp of this folder and reach
// the shared kit through kX11Platform (x11_platform.cpp).
#pragma once
#include <string>

#include "../platform.h"

bool X11AnotherCopyRuns();
void X11ReleaseCopyClaim();
bool X11Open(const std::string& caption, bool fullscreen, std::string* whyNot);
void X11SetCaption(const std::string& caption);
void X11Close();
PixelFormat X11ScreenFormat();
Framebuffer& X11BackBuffer();
void X11PumpEvents();
bool X11Closed();
bool X11Active();
bool X11HoldUntilActive();
void X11ReturnToFullScreen();
bool X11PollDisplayChange(DesktopMode* before, DesktopMode* after);
void X11RebuildSurfaces();
bool X11KeyDown(int keyCode);  // keyboard.cpp
int X11Present(const FrameRect& changed);  // present.cpp
