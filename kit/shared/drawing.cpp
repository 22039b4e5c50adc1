// The kit's drawing operations: thin wrappers that hand the back buffer to the
// pure rasteriser (kit/core/raster.h). Every one of them holds while the window
// is inactive. Pictures themselves are pictures.cpp's.
#include "../kit.h"
#include "../platform.h"
#include "draw_target.h"
#include "pictures.h"
#include "raster.h"
#include "screen.h"

namespace {

constexpr int kBackBufferTarget = -2;

// A clear followed by an opaque box over the whole frame, as every pass of the
// spinner begins, would write each pixel twice; the clear waits to see whether
// anything of it would still show.
bool g_clearPending = false;

void SettleClear(Framebuffer& target) {
    if (!g_clearPending) return;
    g_clearPending = false;
    ClearFrame(target);
}

bool CoversWholeFrame(const Framebuffer& target, int x1, int y1, int x2, int y2) {
    return x1 <= 0 && y1 <= 0 && x2 >= target.width && y2 >= target.height;
}

}  // namespace

void SettlePendingClear() { SettleClear(PlatformBackBuffer()); }

int PackColour(int red, int green, int blue) {
    // At most 24 bits, so it always fits an int.
    return static_cast<int>(PackColour(PlatformScreenFormat(), red, green, blue));
}

int SelectDrawTarget(int target) {
    // The back buffer is the only target there is; it is always selected.
    return target == kBackBufferTarget ? 0 : -1;
}

int ClearDrawTarget() {
    if (!WaitWhileInactive()) return -1;
    g_clearPending = true;
    return 0;
}

int FillBox(int x1, int y1, int x2, int y2, int colour, int filled) {
    if (!WaitWhileInactive()) return -1;
    Framebuffer& target = PlatformBackBuffer();
    const uint32_t value = static_cast<uint32_t>(colour);
    if (filled != 0) {
        if (CoversWholeFrame(target, x1, y1, x2, y2))
            g_clearPending = false;
        else
            SettleClear(target);
        FillRect(target, x1, y1, x2, y2, value);
        return 0;
    }
    // An outline one pixel wide along the inside of the same rectangle.
    SettleClear(target);
    if (x2 <= x1 || y2 <= y1) return 0;
    FillRect(target, x1, y1, x2, y1 + 1, value);
    FillRect(target, x1, y2 - 1, x2, y2, value);
    FillRect(target, x1, y1, x1 + 1, y2, value);
    FillRect(target, x2 - 1, y1, x2, y2, value);
    return 0;
}

int DrawRotated(int x, int y, double scale, double angle, int picture, int transparent,
                int mirrored) {
    if (!WaitWhileInactive()) return -1;
    const Picture* found = FindPicture(picture);
    if (found == nullptr) return -1;
    Framebuffer& target = PlatformBackBuffer();
    if (found->format != target.format) return -1;  // only between a screen change and its reload
    SettleClear(target);
    RotatedDraw how;
    how.centreX = x;
    how.centreY = y;
    how.scale = scale;
    how.angle = angle;
    how.transparent = transparent != 0;
    how.mirrored = mirrored != 0;
    DrawRotatedPicture(target, *found, how);
    return 0;
}
