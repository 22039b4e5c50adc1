/*
 * Copies a clipped rectangle of a frame into an RGBA buffer of the same width and height, leaving
 * the bytes outside the rectangle as they were. FrameToRgba clips and picks the pixel type and
 * converter for the format, then ConvertRows walks the rows and passes each pixel through that
 * converter. The converters all finish in RgbaWord, which alone decides byte order and alpha.
 */
#include "rgba_frame.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Little-endian 32-bit words holding R, G, B, A in byte order.
inline uint32_t RgbaWord(uint32_t r, uint32_t g, uint32_t b) {
    // Red goes in the lowest byte because a little-endian store writes that byte first: 0x112233
    // becomes 0xFF332211, stored as 11 22 33 FF.
    return r | (g << 8) | (b << 16) | 0xFF000000u;
}

inline uint32_t FromXrgbPixel(uint32_t p) {
    return RgbaWord((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}
inline uint32_t From565Pixel(uint32_t p) {
    const uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
    // Repeating the top bits spreads the range evenly up to 255: red 31 gives 248 | 7 = 255, and
    // 16 gives 128 | 4 = 132.
    return RgbaWord(r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2);
}
inline uint32_t From555Pixel(uint32_t p) {
    const uint32_t r = (p >> 10) & 0x1F, g = (p >> 5) & 0x1F, b = p & 0x1F;
    return RgbaWord(r << 3 | r >> 2, g << 3 | g >> 2, b << 3 | b >> 2);
}

template <typename Src, typename Convert>
void ConvertRows(const Framebuffer& frame, int x0, int y0, int x1, int y1, uint8_t* rgba,
                 Convert convert) {
    // Output rows are packed, while source rows are pitch bytes apart, so the two offsets are
    // computed separately.
    const size_t outPitch = static_cast<size_t>(frame.width) * 4;
    const auto count = static_cast<size_t>(x1 - x0);
    for (int y = y0; y < y1; ++y) {
        const uint8_t* src = frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch +
                             static_cast<std::ptrdiff_t>(x0) * static_cast<std::ptrdiff_t>(sizeof(Src));
        uint8_t* dst = rgba + static_cast<size_t>(y) * outPitch + static_cast<size_t>(x0) * 4;
        // Pixel by pixel through memcpy: the rows need not be aligned, and the
        // compiler makes plain loads and stores of these, in vectors where it can.
        for (size_t i = 0; i < count; ++i) {
            Src in;
            std::memcpy(&in, src + i * sizeof(Src), sizeof(Src));
            const uint32_t out = convert(static_cast<uint32_t>(in));
            std::memcpy(dst + i * 4, &out, 4);
        }
    }
}

}  // namespace

void FrameToRgba(const Framebuffer& frame, int x0, int y0, int x1, int y1, uint8_t* rgba) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, frame.width);
    y1 = std::min(y1, frame.height);
    // An empty or reversed rectangle must stop here, since ConvertRows casts x1 - x0 to an
    // unsigned count and a negative width would become enormous.
    if (frame.pixels == nullptr || rgba == nullptr || x0 >= x1 || y0 >= y1) return;
    switch (frame.format) {
        case PixelFormat::Xrgb8888:
            ConvertRows<uint32_t>(frame, x0, y0, x1, y1, rgba, FromXrgbPixel);
            break;
        case PixelFormat::Rgb565:
            ConvertRows<uint16_t>(frame, x0, y0, x1, y1, rgba, From565Pixel);
            break;
        case PixelFormat::Rgb555:
            ConvertRows<uint16_t>(frame, x0, y0, x1, y1, rgba, From555Pixel);
            break;
    }
}
