// A frame in the kit's pixel formats turned into the RGBA bytes a browser's 2D
// canvas takes (ImageData), alpha always 255: an opaque canvas shows a pixel
// whose alpha is 0 as white. Pure.
#pragma once
#include <cstdint>

#include "framebuffer.h"

// The half-open rectangle [x0, x1) x [y0, y1) of `frame`, clipped to it, written
// into `rgba`, a width x height buffer of 4 bytes a pixel laid out like the
// frame. 16-bit pixels are widened with their top bits repeated, so they show
// as a 16-bit screen would.
void FrameToRgba(const Framebuffer& frame, int x0, int y0, int x1, int y1, uint8_t* rgba);
