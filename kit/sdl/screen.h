// What the drawing and picture code need to know about the screen, owned by the
// window code (window.cpp) and valid between a successful Initialise and ShutDown.
#pragma once
#include "../core/framebuffer.h"
#include "../core/pixel_format.h"

PixelFormat ScreenFormat();       // Xrgb8888 before Initialise
Framebuffer& BackBuffer();        // 640 x 480 in ScreenFormat()
bool KitRunning();                // Initialise succeeded and ShutDown has not run

// Blocks while the window is inactive or minimised; false once it has been closed.
bool WaitWhileInactive();
