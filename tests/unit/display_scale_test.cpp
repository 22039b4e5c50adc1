// The high-density arithmetic the platforms share: Xft.dpi read and turned into
// a whole factor, the factor a desktop can hold, and fractional sizes in pixels.
#include <gtest/gtest.h>

#include "display_scale.h"

namespace {

TEST(ReadDpiValue, Table) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"192", 192}, {"96", 96}, {" 144 ", 144}, {"144.5", 144.5}, {"120.0", 120},
        {"", 0}, {nullptr, 0}, {"abc", 0}, {"192dpi", 0}, {"-192", 0}, {"0", 0},
        {".", 0}, {"1,5", 0}, {"9999999", 0}, {"1e3", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ReadDpiValue(c.text), c.value) << (c.text ? c.text : "(null)");
}

TEST(WholeScaleForDpi, Table) {
    const struct {
        double dpi;
        int scale;
    } cases[] = {
        {0, 1}, {-5, 1}, {72, 1}, {96, 1}, {120, 1}, {143.9, 1},  // below 150 %: 1
        {144, 2}, {168, 2}, {192, 2}, {239, 2},                   // 150 % up to 250 %: 2
        {240, 3}, {288, 3}, {335, 3}, {336, 4}, {384, 4},
        {1e9, 10417},  // absurd, yet finite: the desktop's size limits it later
    };
    for (const auto& c : cases) EXPECT_EQ(WholeScaleForDpi(c.dpi), c.scale) << c.dpi;
}

TEST(WholeScaleThatFits, Table) {
    const struct {
        int wanted, width, height, scale;
    } cases[] = {
        {2, 1280, 960, 2},    // exactly
        {2, 1279, 960, 1},    // a pixel short
        {2, 1920, 1080, 2},   // the height fits twice
        {3, 1920, 1080, 2},   // but not three times
        {2, 1024, 768, 1},    // a small desktop keeps the frame's own size
        {1, 4000, 3000, 1},   // never more than asked for
        {3, 600, 400, 1},     // smaller than the frame: still 1
        {0, 1920, 1440, 1},   // nonsense asks for at least 1
    };
    for (const auto& c : cases)
        EXPECT_EQ(WholeScaleThatFits(c.wanted, 640, 480, c.width, c.height), c.scale)
            << c.wanted << " on " << c.width << "x" << c.height;
    EXPECT_EQ(WholeScaleThatFits(4, 0, 480, 4000, 4000), 1);
}

TEST(ScaledLength, Table) {
    const struct {
        int units, numerator, denominator, pixels;
    } cases[] = {
        {640, 96, 96, 640},     {640, 192, 96, 1280},   {480, 144, 96, 720},
        {640, 120, 96, 800},    {641, 144, 96, 962},    // 961.5 rounds up
        {640, 180, 120, 960},   {427, 180, 120, 641},   // 640.5 rounds up
        {1, 1, 120, 1},         // never 0 for something
        {0, 2, 1, 0},           {640, 0, 96, 640},      // no scale: unchanged
        {2000000000, 3, 1, 2147483647},                 // clamped, not overflowed
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScaledLength(c.units, c.numerator, c.denominator), c.pixels)
            << c.units << " * " << c.numerator << " / " << c.denominator;
}

}  // namespace
