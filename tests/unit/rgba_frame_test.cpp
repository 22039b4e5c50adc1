/*
 * Checks that FrameToRgba turns framebuffer pixels into tightly packed bytes in red, green, blue,
 * alpha order. Each test fills a padded source with one colour, converts it into a zeroed output
 * buffer and reads every pixel back through At. One test varies the pixel format over a full
 * frame, the other varies the rectangle over one format. Because the source is uniform, a wrong
 * pixel points to decoding, pitch or clipping.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "rgba_frame.h"

namespace {

struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

std::ostream& operator<<(std::ostream& out, const Rgba& p) {
    return out << '(' << int{p.r} << ',' << int{p.g} << ',' << int{p.b} << ',' << int{p.a} << ')';
}

// A frame of one format whose every pixel is `value`, with a row pitch wider
// than its pixels, as surfaces often have.
struct Frame {
    // Only the low bytes of value are copied for the 16-bit formats, which relies on a
    // little-endian machine. The 0xAB fill stays in the 12 padding bytes of each row, so a
    // converter that ignored the pitch would pick up a foreign colour.
    Frame(PixelFormat format, int width, int height, uint32_t value) {
        const int bytes = BytesPerPixel(format);
        const int pitch = width * bytes + 12;
        memory.assign(static_cast<size_t>(pitch) * static_cast<size_t>(height), 0xAB);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                std::memcpy(memory.data() + y * pitch + x * bytes, &value, static_cast<size_t>(bytes));
        // The framebuffer points into memory, so the vector must not be resized afterwards and
        // must outlive any use of frame.
        frame = Framebuffer{memory.data(), width, height, pitch, format};
    }
    std::vector<uint8_t> memory;
    Framebuffer frame;
};

Rgba At(const std::vector<uint8_t>& rgba, int width, int x, int y) {
    const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return Rgba{p[0], p[1], p[2], p[3]};
}

TEST(RgbaFrame, EachFormatGivesItsExactColourAndOpaqueAlpha) {
    // For 0x7BEF the fields are 15, 31 and 15: 15 * 255 / 31 is about 123.4 and 31 * 255 / 63
    // about 125.5, giving 123 and 125.
    const struct {
        PixelFormat format;
        uint32_t value;
        Rgba expected;
    } cases[] = {
        {PixelFormat::Xrgb8888, 0xFF123456u, {0x12, 0x34, 0x56, 255}},  // top byte ignored
        {PixelFormat::Xrgb8888, 0x00000000u, {0, 0, 0, 255}},
        {PixelFormat::Rgb565, 0x7BEFu, {123, 125, 123, 255}},  // the default grey at 16 bits
        {PixelFormat::Rgb565, 0xFFFFu, {255, 255, 255, 255}},
        {PixelFormat::Rgb565, 0xF81Fu, {255, 0, 255, 255}},
        {PixelFormat::Rgb555, 0x7FFFu, {255, 255, 255, 255}},
        {PixelFormat::Rgb555, 0x001Fu, {0, 0, 255, 255}},
    };
    for (const auto& c : cases) {
        Frame source(c.format, 70, 3, c.value);  // wider than one block of the converter
        std::vector<uint8_t> rgba(70 * 3 * 4, 0);
        FrameToRgba(source.frame, 0, 0, 70, 3, rgba.data());
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 70; ++x)
                ASSERT_EQ(At(rgba, 70, x, y), c.expected) << std::hex << c.value << " at " << x;
    }
}

TEST(RgbaFrame, OnlyTheRectangleClippedToTheFrameIsWritten) {
    Frame source(PixelFormat::Xrgb8888, 8, 6, 0x00FF0000u);
    const struct {
        int x0, y0, x1, y1;  // asked
        int cx0, cy0, cx1, cy1;  // written
    } cases[] = {
        {2, 1, 5, 4, 2, 1, 5, 4},
        {-3, -2, 3, 2, 0, 0, 3, 2},
        {6, 4, 100, 100, 6, 4, 8, 6},
        {5, 5, 5, 6, 0, 0, 0, 0},  // empty
        {4, 3, 2, 1, 0, 0, 0, 0},  // reversed
        {9, 0, 12, 6, 0, 0, 0, 0},  // outside
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> rgba(8 * 6 * 4, 0);
        FrameToRgba(source.frame, c.x0, c.y0, c.x1, c.y1, rgba.data());
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                // Right and bottom edges are exclusive, and output positions are frame positions,
                // not offsets into the rectangle. Asking for -3,-2 to 3,2 therefore fills columns
                // 0 to 2 of rows 0 and 1.
                const bool inside = x >= c.cx0 && x < c.cx1 && y >= c.cy0 && y < c.cy1;
                ASSERT_EQ(At(rgba, 8, x, y), (inside ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 0, 0}))
                    << c.x0 << ',' << c.y0 << ',' << c.x1 << ',' << c.y1 << " at " << x << ',' << y;
            }
    }
}

}  // namespace
