// A block of pixels to draw into: the back buffer, or a test's own memory. Does
// not own its pixels.
#pragma once
#include <cstdint>

#include "pixel_format.h"

struct Framebuffer {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;  // bytes from one row to the next
    PixelFormat format = PixelFormat::Xrgb8888;
};
