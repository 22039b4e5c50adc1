// Writes a picture as a BMP file in any of the forms the decoder reads, so that
// conformance fixtures come from one reference picture and code in this
// repository rather than from binary files: palettes at 1, 2, 4 and 8 bits,
// RLE4 and RLE8 (with deltas, end-of-line and odd absolute runs), 16 and 32
// bits through bit fields with junk in the unused bits, 24 bits, top-down rows,
// and the OS/2 core, 40-byte, V4 and V5 headers. Forms the decoder refuses are
// left out; the tests build those byte by byte.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "image.h"

struct BmpForm {
    const char* name;
    int bitCount = 24;             // 1, 2, 4, 8, 16, 24 or 32
    uint32_t compression = 0;      // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields
    uint32_t headerSize = 40;      // 12 (OS/2 core), 40, 108 (V4) or 124 (V5)
    bool topDown = false;
    std::array<uint32_t, 3> masks{};  // red, green, blue, for bit fields
};

// The palette entry nearest to each pixel (squared distance, lowest index on a
// tie): what a palette form of the picture holds.
std::vector<uint8_t> PaletteIndices(const Image& image, const std::vector<uint32_t>& palette);

// The picture as a palette form shows it.
Image Quantised(const Image& image, const std::vector<uint32_t>& palette);

// The whole file. `palette` (0x00RRGGBB) is used for 1 to 8 bits; its entry 0 is
// also what the RLE forms leave unwritten, so black there is encoded by skipping.
std::vector<uint8_t> EncodeBmp(const Image& image, const BmpForm& form,
                               const std::vector<uint32_t>& palette = {});
