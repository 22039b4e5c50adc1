// Present on the web platform (present.cpp): the back buffer, its RGBA copy and
// the canvas it goes to.
#pragma once
#include "../platform.h"

void OpenPresent(PixelFormat format);
void ClosePresent();
Framebuffer& PresentBackBuffer();  // Xrgb8888 and no pixels until OpenPresent
