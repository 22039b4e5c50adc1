// Present in a browser: the back buffer turned into RGBA and put on the 2D
// canvas with putImageData, in the next animation frame, so the loop makes one
// pass per display refresh. Only the changed rectangle goes up: the canvas keeps
// what it was given (the page scales it for full screen without redrawing), so
// the rest of it already shows the last frame. With nothing changed the pass
// still waits for its animation frame.
#include "present.h"

#include <cstdint>
#include <vector>

#include "kit_log.h"
#include "rgba_frame.h"
#include "web_kit.h"

namespace {

struct PresentState {
    Framebuffer back;
    std::vector<uint8_t> own;   // the back buffer's pixels
    std::vector<uint8_t> rgba;  // what the canvas gets, 4 bytes a pixel
};

PresentState g;

int PresentRect(const FrameRect& changed) {
    if (g.back.pixels == nullptr) return -1;
    const FrameRect r = Intersect(changed, WholeFrame(kKitWidth, kKitHeight));
    const int x0 = r.x0, y0 = r.y0, x1 = r.x1, y1 = r.y1;
    FrameToRgba(g.back, x0, y0, x1, y1, g.rgba.data());
    return web_kit_present(g.rgba.data(), x0, y0, x1, y1);
}

}  // namespace

void OpenPresent(PixelFormat format) {
    const int bytes = BytesPerPixel(format);
    g.own.assign(static_cast<size_t>(kKitWidth) * kKitHeight * static_cast<size_t>(bytes), 0);
    g.rgba.assign(static_cast<size_t>(kKitWidth) * kKitHeight * 4, 0);
    g.back = Framebuffer{g.own.data(), kKitWidth, kKitHeight, kKitWidth * bytes, format};
    KitLog("present path: 2D canvas, putImageData in each animation frame");
}

void ClosePresent() { g = PresentState{}; }

Framebuffer& PresentBackBuffer() { return g.back; }

int PlatformPresent(const FrameRect& changed) { return PresentRect(changed); }
