// Damage tracking: what the last frame drew, and which part of the frame differs
// from it. From an operation that covers the whole target (a clear, or a filled
// box over all of it) on, a frame depends on nothing drawn before, so it is only
// recorded while it is drawn; at its end the records are compared with the last
// frame's and just the rectangle where they differ is redrawn. Until such a cover
// (a frame that never clears) operations are drawn at once, and everything they
// touched counts as changed. Either way the target ends up exactly as drawing
// every operation in full would leave it.
// Pure: no window, no kit state; the kit keeps one of these for its back buffer.
#pragma once
#include <cstdint>
#include <vector>

#include "frame_rect.h"
#include "framebuffer.h"
#include "picture.h"
#include "raster.h"

enum class DrawOpKind : uint8_t { Clear, Fill, Outline, Picture };

struct DrawOp {
    DrawOpKind kind = DrawOpKind::Clear;
    FrameRect footprint;  // every pixel it may touch, within the target
    // Fill and Outline.
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    uint32_t colour = 0;
    // Picture: the handle and its generation (a reload gives a new one) say which
    // pixels were drawn; the pointer is used only within the frame that drew it.
    int handle = -1;
    uint64_t generation = 0;
    RotatedDraw how;
    const Picture* picture = nullptr;
};

// Whether two operations leave the same pixels.
bool SameDrawing(const DrawOp& a, const DrawOp& b);

// Where two frames' operations, taken in order, differ: the old and new
// footprints of every operation that changed, came or went.
FrameRect ChangedRegion(const std::vector<DrawOp>& before, const std::vector<DrawOp>& after);

// Carries out one operation, touching only the pixels inside `clip`.
void RunDrawOp(Framebuffer& target, const DrawOp& op, const FrameRect& clip);

class FrameDamage {
public:
    // The kit's drawing operations, in the order the program asks for them.
    void Clear(Framebuffer& target);
    void Fill(Framebuffer& target, int x1, int y1, int x2, int y2, uint32_t colour, bool filled);
    void Draw(Framebuffer& target, const Picture& picture, int handle, uint64_t generation,
              const RotatedDraw& how);

    // Ends the frame: the target now holds it in full. Returns the part that
    // differs from the frame before (empty when nothing does).
    FrameRect Finish(Framebuffer& target);

    // The target no longer holds the last frame (new surfaces, pictures reloaded):
    // the next frame is redrawn and reported whole.
    void Forget();

private:
    enum class Mode { Idle, Recording, Immediate };
    void Add(Framebuffer& target, const DrawOp& op);
    // True when `target` holds the last recorded frame, so last_ describes it.
    bool HoldsLastFrame(const Framebuffer& target) const;

    Mode mode_ = Mode::Idle;
    std::vector<DrawOp> ops_;   // this frame's, while recording: from its last whole cover on
    std::vector<DrawOp> last_;  // the last recorded frame's, which the target holds
    bool lastValid_ = false;
    Framebuffer lastTarget_;    // where last_ was drawn; another target knows nothing of it
    FrameRect drawn_;           // what this frame has drawn at once so far
};
