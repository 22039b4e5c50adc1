// The kit's drawing operations: thin wrappers that hand the back buffer to the
// damage tracking (draw_target.h) over the pure rasteriser, so that a present
// redraws and sends only what changed. Every one of them holds while the window
// is inactive (hold.h). Pictures themselves are pictures.cpp's.
#include "../kit.h"
#include "../platform.h"
#include "draw_target.h"
#include "hold.h"
#include "pictures.h"
#include "raster.h"

namespace {

constexpr int kBackBufferTarget = -2;

}  // namespace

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
    TrackedFrame().Clear(PlatformBackBuffer());
    return 0;
}

int FillBox(int x1, int y1, int x2, int y2, int colour, int filled) {
    if (!WaitWhileInactive()) return -1;
    TrackedFrame().Fill(PlatformBackBuffer(), x1, y1, x2, y2, static_cast<uint32_t>(colour),
                  filled != 0);
    return 0;
}

int DrawRotated(int x, int y, double scale, double angle, int picture, int transparent,
                int mirrored) {
    if (!WaitWhileInactive()) return -1;
    const Picture* found = FindPicture(picture);
    if (found == nullptr) return -1;
    Framebuffer& target = PlatformBackBuffer();
    if (found->format != target.format) return -1;  // only between a screen change and its reload
    RotatedDraw how;
    how.centreX = x;
    how.centreY = y;
    how.scale = scale;
    how.angle = angle;
    how.transparent = transparent != 0;
    how.mirrored = mirrored != 0;
    TrackedFrame().Draw(target, *found, picture, PictureGeneration(picture), how);
    return 0;
}
