// Pixel formats the kit draws in, and colour packing between them. Pure functions;
// nothing here knows about windows or files.
#pragma once
#include <cstdint>

enum class PixelFormat {
    Xrgb8888,  // 32 bits per pixel, 0x00RRGGBB; the top byte is ignored
    Rgb565,    // 16 bits per pixel, 5-6-5
    Rgb555,    // 16 bits per pixel, 5-5-5, top bit unused
};

int BytesPerPixel(PixelFormat format);

// "XRGB8888", "RGB565" or "RGB555", for the log.
const char* PixelFormatName(PixelFormat format);

// The value of (red, green, blue) in the format. Only the low 8 bits of each
// component count (256 acts as 0, -1 as 255); at 16 bits the low bits are dropped.
uint32_t PackColour(PixelFormat format, int red, int green, int blue);

// 0x00RRGGBB reduced to the format (low bits dropped at 16 bits).
uint32_t FromXrgb(PixelFormat format, uint32_t xrgb);

// A value of the format widened back to 0x00RRGGBB, each component's top bits
// repeated into its low bits so that full intensity stays 255.
uint32_t ToXrgb(PixelFormat format, uint32_t value);

// ToXrgb of one 16-bit format, inline for the loops that run once for every
// pixel a present sends.
inline uint32_t Rgb565ToXrgb(uint32_t p) {
    const uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}
inline uint32_t Rgb555ToXrgb(uint32_t p) {
    const uint32_t r = (p >> 10) & 0x1F, g = (p >> 5) & 0x1F, b = p & 0x1F;
    return ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
}

// Where red, green and blue sit in a value of the format: component i is
// (value >> shift[i]) & mask[i].
struct ChannelLayout {
    int shift[3];
    uint32_t mask[3];
};

ChannelLayout ChannelLayoutOf(PixelFormat format);
