// The rule for a window when the desktop's mode changes, the same on every
// platform: which new modes close the window and which only rebuild it.
#include <gtest/gtest.h>

#include "../../kit/shared/display_change.h"

namespace {

DesktopMode Mode(int width, int height, int bits) { return DesktopMode{width, height, bits, bits}; }

TEST(ModeChangeClosesWindow, Table) {
    const struct {
        DesktopMode before;
        DesktopMode after;
        bool closes;
    } cases[] = {
        {Mode(1024, 768, 32), Mode(800, 600, 32), false},   // another size: rebuild
        {Mode(1024, 768, 32), Mode(640, 480, 16), false},   // exactly 640 x 480, another depth
        {Mode(1024, 768, 32), Mode(1024, 768, 24), true},   // 24 bits per pixel
        {Mode(1024, 768, 24), Mode(1024, 768, 24), true},   // 24 even when it was already
        {Mode(1024, 768, 32), Mode(1024, 768, 8), true},    // 8 bits, another depth
        {Mode(1024, 768, 8), Mode(800, 600, 8), false},     // 8 bits, the same depth
        {Mode(1024, 768, 32), Mode(639, 480, 32), true},    // narrower than the window
        {Mode(1024, 768, 32), Mode(640, 479, 32), true},    // lower than the window
        {Mode(1024, 768, 16), Mode(1024, 768, 32), false},  // deeper: rebuild
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ModeChangeClosesWindow(c.before, c.after), c.closes)
            << c.before.width << "x" << c.before.height << "x" << c.before.bitsPerPixel << " -> "
            << c.after.width << "x" << c.after.height << "x" << c.after.bitsPerPixel;
    }
    // X keeps depth and storage apart: depth 24 stored in 32 bits is not "24 bits per pixel".
    EXPECT_FALSE(ModeChangeClosesWindow(DesktopMode{1024, 768, 24, 32}, DesktopMode{800, 600, 24, 32}));
}

}  // namespace
