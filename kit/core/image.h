// A decoded picture before it meets the screen: opaque 0x00RRGGBB pixels, row
// by row from the top, width * height of them.
#pragma once
#include <cstdint>
#include <vector>

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> xrgb;
};

// Bounds every decoder checks against the header before allocating anything.
struct ImageLimits {
    int maxSide = 16384;
    int64_t maxPixels = int64_t{1} << 25;  // 32 Mi pixels, 128 MiB as 0x00RRGGBB
};
