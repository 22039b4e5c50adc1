// A picture as DrawRotated uses it: pixels already in the screen's format, the
// transparent colour captured at load, and an optional opacity plane.
#pragma once
#include <cstdint>
#include <vector>

#include "image.h"
#include "pixel_format.h"

struct Picture {
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::Xrgb8888;
    std::vector<uint8_t> pixels;  // width * BytesPerPixel(format) bytes per row, no padding
    std::vector<uint8_t> alpha;   // empty, or width * height opacities (255 = opaque)
    uint32_t key = 0;             // transparent colour, in `format`
};

// Converts an image to the format. `keyXrgb` is the transparent colour in force
// at load; it is reduced to the format like the pixels, so at 16 bits colours
// close to it match too. `opacity`, when not null, holds width * height values.
Picture MakePicture(const Image& image, PixelFormat format, uint32_t keyXrgb,
                    const std::vector<uint8_t>* opacity);
