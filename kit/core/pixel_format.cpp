// Colour packing between 0x00RRGGBB and the formats the kit draws in. Knows
// nothing of windows, files or drawing.
#include "pixel_format.h"

// Both 16-bit formats share the size 2, so a caller that picks a pixel type by size handles them
// with the same code.
int BytesPerPixel(PixelFormat format) {
    return format == PixelFormat::Xrgb8888 ? 4 : 2;
}

const char* PixelFormatName(PixelFormat format) {
    switch (format) {
        case PixelFormat::Rgb565: return "RGB565";
        case PixelFormat::Rgb555: return "RGB555";
        case PixelFormat::Xrgb8888: break;
    }
    return "XRGB8888";
}

namespace {

uint32_t LowByte(int component) {
    // Conversion to unsigned is modular, so -1 becomes 255 and 300 becomes 44.
    return static_cast<uint32_t>(component) & 0xFFu;
}

}  // namespace

uint32_t PackColour(PixelFormat format, int red, int green, int blue) {
    // Each component is masked before it is shifted, so an out-of-range one cannot spill into its
    // neighbour: red 300 contributes 0x2C0000 and leaves bit 24 clear.
    return FromXrgb(format, (LowByte(red) << 16) | (LowByte(green) << 8) | LowByte(blue));
}

uint32_t FromXrgb(PixelFormat format, uint32_t xrgb) {
    const uint32_t r = (xrgb >> 16) & 0xFFu;
    const uint32_t g = (xrgb >> 8) & 0xFFu;
    const uint32_t b = xrgb & 0xFFu;
    switch (format) {
        case PixelFormat::Rgb565:
            // For example 0xFF8040 gives 31 << 11 | 32 << 5 | 8, which is 0xFC08.
            return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        case PixelFormat::Rgb555:
            return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        case PixelFormat::Xrgb8888:
            break;
    }
    // The top byte is cleared so that equal colours are equal integers, which whole-value
    // comparisons such as the colour key test in Put depend on.
    return xrgb & 0x00FFFFFFu;
}

uint32_t ToXrgb(PixelFormat format, uint32_t value) {
    switch (format) {
        case PixelFormat::Rgb565:
            return Rgb565ToXrgb(value);
        case PixelFormat::Rgb555:
            return Rgb555ToXrgb(value);
        case PixelFormat::Xrgb8888:
            break;
    }
    return value & 0x00FFFFFFu;
}

ChannelLayout ChannelLayoutOf(PixelFormat format) {
    switch (format) {
        case PixelFormat::Rgb565:
            // These shifts and masks must agree with FromXrgb, because Blend takes pixels apart
            // and reassembles them with this table.
            return {{11, 5, 0}, {0x1F, 0x3F, 0x1F}};
        case PixelFormat::Rgb555:
            return {{10, 5, 0}, {0x1F, 0x1F, 0x1F}};
        case PixelFormat::Xrgb8888:
            break;
    }
    return {{16, 8, 0}, {0xFF, 0xFF, 0xFF}};
}
