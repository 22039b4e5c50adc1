// Colour packing in each pixel format, and pictures converted to a format at load.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "picture.h"
#include "pixel_format.h"

namespace {

// Checks how colour components pack into each format, how packed values widen to 32 bits and
// narrow back, and how MakePicture converts a whole image. The packing test runs one table through
// PackColour and compares exact results. The picture tests build tiny images with TwoByOne and
// read the stored bytes back through PixelOf, so they check byte order as well as colour.
struct PackCase {
    PixelFormat format;
    // Plain ints, so that a row can hold components outside 0 to 255, such as -1, 300 or -256.
    int red, green, blue;
    uint32_t expected;
};

TEST(PackColour, KeepsOnlyTheLowByteOfEachComponentAndDropsLowBitsAt16Bits) {
    // Each component is cut to its low byte first, then shifted down to its field. For 127 in
    // Rgb565 that gives 15, 31 and 15, which pack to 0x7BEF; in Rgb555 it gives 15 three times,
    // 0x3DEF.
    const PackCase cases[] = {
        {PixelFormat::Xrgb8888, 127, 127, 127, 0x7F7F7F},
        {PixelFormat::Xrgb8888, 300, 0, 0, 0x2C0000},  // 300 acts as 44
        {PixelFormat::Xrgb8888, -1, 0, 0, 0xFF0000},   // -1 acts as 255, nothing spills
        {PixelFormat::Xrgb8888, 0, -1, 0, 0x00FF00},
        {PixelFormat::Xrgb8888, 0, 0, -1, 0x0000FF},
        {PixelFormat::Xrgb8888, 256, 512, -256, 0x000000},
        {PixelFormat::Xrgb8888, 1, 2, 3, 0x010203},

        {PixelFormat::Rgb565, 127, 127, 127, 0x7BEF},
        {PixelFormat::Rgb565, 255, 255, 255, 0xFFFF},
        {PixelFormat::Rgb565, 300, 0, 0, 0x2800},  // 44 >> 3 = 5
        {PixelFormat::Rgb565, -1, 0, 0, 0xF800},
        {PixelFormat::Rgb565, 0, -1, 0, 0x07E0},
        {PixelFormat::Rgb565, 0, 0, -1, 0x001F},
        {PixelFormat::Rgb565, 7, 3, 7, 0x0000},  // below one step of each component
        {PixelFormat::Rgb565, 8, 4, 8, 0x0821},
        {PixelFormat::Rgb565, 255, 0, 255, 0xF81F},

        {PixelFormat::Rgb555, 127, 127, 127, 0x3DEF},
        {PixelFormat::Rgb555, 255, 255, 255, 0x7FFF},
        {PixelFormat::Rgb555, -1, 0, 0, 0x7C00},
        {PixelFormat::Rgb555, 0, -1, 0, 0x03E0},
        {PixelFormat::Rgb555, 0, 0, -1, 0x001F},
        {PixelFormat::Rgb555, 0, 7, 0, 0x0000},  // green has 5 bits here, not 6
        {PixelFormat::Rgb555, 300, 300, 300, 0x14A5},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(c.format) << " ("
                                        << c.red << ", " << c.green << ", " << c.blue << ")");
        EXPECT_EQ(PackColour(c.format, c.red, c.green, c.blue), c.expected);
    }
}

TEST(PixelFormat, BytesPerPixel) {
    EXPECT_EQ(BytesPerPixel(PixelFormat::Xrgb8888), 4);
    EXPECT_EQ(BytesPerPixel(PixelFormat::Rgb565), 2);
    EXPECT_EQ(BytesPerPixel(PixelFormat::Rgb555), 2);
}

TEST(PixelFormat, WideningRepeatsTopBitsSoFullIntensityStaysFull) {
    EXPECT_EQ(ToXrgb(PixelFormat::Rgb565, 0xFFFF), 0xFFFFFFu);
    EXPECT_EQ(ToXrgb(PixelFormat::Rgb565, 0x0000), 0x000000u);
    // Red 15 widens to 15 << 3 | 15 >> 2 = 123 (0x7B), and green 31 to 31 << 2 | 31 >> 4 = 125
    // (0x7D).
    EXPECT_EQ(ToXrgb(PixelFormat::Rgb565, 0x7BEF), 0x7B7D7Bu);
    EXPECT_EQ(ToXrgb(PixelFormat::Rgb565, 0x0821), 0x080408u);
    EXPECT_EQ(ToXrgb(PixelFormat::Rgb555, 0x7FFF), 0xFFFFFFu);
    EXPECT_EQ(ToXrgb(PixelFormat::Rgb555, 0x3DEF), 0x7B7B7Bu);
    // The top byte, 0xAB here, holds no colour and must be dropped in both directions.
    EXPECT_EQ(ToXrgb(PixelFormat::Xrgb8888, 0xAB123456), 0x123456u);
    EXPECT_EQ(FromXrgb(PixelFormat::Xrgb8888, 0xAB123456), 0x123456u);
}

TEST(PixelFormat, EverySixteenBitValueSurvivesWideningAndReduction) {
    // The counter is wider than 16 bits because a uint16_t could never exceed 0xFFFF and the loop
    // would not end. ASSERT_EQ stops at the first mismatch instead of reporting thousands.
    for (uint32_t value = 0; value <= 0xFFFF; ++value) {
        ASSERT_EQ(FromXrgb(PixelFormat::Rgb565, ToXrgb(PixelFormat::Rgb565, value)), value);
    }
    // Rgb555 uses 15 bits, so values above 0x7FFF are not colours it can produce.
    for (uint32_t value = 0; value <= 0x7FFF; ++value) {
        ASSERT_EQ(FromXrgb(PixelFormat::Rgb555, ToXrgb(PixelFormat::Rgb555, value)), value);
    }
}

Image TwoByOne(uint32_t left, uint32_t right) {
    Image image;
    image.width = 2;
    image.height = 1;
    image.xrgb = {left, right};
    return image;
}

// Index counts pixels, not bytes. Reading starts at the highest byte: stored bytes EF 7B give
// 0x7B, then 0x7BEF.
uint32_t PixelOf(const Picture& picture, int index) {
    const int bytes = BytesPerPixel(picture.format);
    uint32_t value = 0;
    for (int b = bytes - 1; b >= 0; --b) {  // little-endian, as the screen stores it
        value = (value << 8) | picture.pixels[static_cast<size_t>(index * bytes + b)];
    }
    return value;
}

TEST(MakePicture, ConvertsPixelsAndKeyToTheFormat) {
    // The top byte of a source pixel is not colour; near-magenta reduces onto magenta at 16 bits.
    const Image image = TwoByOne(0xFF7F7F7F, 0x00F902FA);
    const Picture wide = MakePicture(image, PixelFormat::Xrgb8888, 0xFF00FF, nullptr);
    // An ASSERT, because PixelOf indexes the bytes without a bounds check.
    ASSERT_EQ(wide.pixels.size(), 8u);
    EXPECT_EQ(PixelOf(wide, 0), 0x7F7F7Fu);
    EXPECT_EQ(PixelOf(wide, 1), 0xF902FAu);
    EXPECT_EQ(wide.key, 0xFF00FFu);
    EXPECT_TRUE(wide.alpha.empty());

    const Picture narrow = MakePicture(image, PixelFormat::Rgb565, 0xFF00FF, nullptr);
    ASSERT_EQ(narrow.pixels.size(), 4u);
    EXPECT_EQ(narrow.width, 2);
    EXPECT_EQ(narrow.height, 1);
    EXPECT_EQ(PixelOf(narrow, 0), 0x7BEFu);
    // 0xF902FA reduces to 31, 0, 31, which is 0xF81F and equals the key checked below, so this
    // pixel becomes transparent at 16 bits.
    EXPECT_EQ(PixelOf(narrow, 1), 0xF81Fu);
    EXPECT_EQ(narrow.key, 0xF81Fu);

    const Picture fifteen = MakePicture(image, PixelFormat::Rgb555, 0x000000, nullptr);
    EXPECT_EQ(PixelOf(fifteen, 0), 0x3DEFu);
    EXPECT_EQ(fifteen.key, 0u);
}

TEST(MakePicture, CopiesOpacityOnlyWhenGiven) {
    const std::vector<uint8_t> opacity = {0, 200};
    const Picture picture = MakePicture(TwoByOne(1, 2), PixelFormat::Rgb565, 0, &opacity);
    EXPECT_EQ(picture.alpha, opacity);
}

TEST(MakePicture, RefusesAnImageShorterThanItsSize) {
    Image image = TwoByOne(1, 2);
    image.height = 2;  // claims four pixels, holds two
    const Picture picture = MakePicture(image, PixelFormat::Xrgb8888, 0, nullptr);
    // Refusal shows as an empty picture with width 0, so a caller can recognise it without an
    // exception.
    EXPECT_EQ(picture.width, 0);
    EXPECT_TRUE(picture.pixels.empty());
}

}  // namespace
