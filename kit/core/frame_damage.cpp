// Damage tracking (frame_damage.h): recording, comparing and redrawing frames.
#include "frame_damage.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

FrameRect Whole(const Framebuffer& target) { return WholeFrame(target.width, target.height); }

FrameRect BoxFootprint(const Framebuffer& target, int x1, int y1, int x2, int y2) {
    return Intersect(FrameRect{x1, y1, x2, y2}, Whole(target));
}

// Doubles compared by their bits: NaN then equals itself, and a changed sign of
// zero counts as a change, which can only make the region larger.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameDraw(const RotatedDraw& a, const RotatedDraw& b) {
    return SameBits(a.centreX, b.centreX) && SameBits(a.centreY, b.centreY) &&
           SameBits(a.scale, b.scale) && SameBits(a.angle, b.angle) &&
           a.transparent == b.transparent && a.mirrored == b.mirrored;
}

// The same picture (handle and generation) drawn the same way.
bool SamePicture(const DrawOp& a, const DrawOp& b) {
    return a.handle == b.handle && a.generation == b.generation && SameDraw(a.how, b.how);
}

// True when the operation leaves every pixel of the target the same whatever was
// there before.
bool CoversTarget(const Framebuffer& target, const DrawOp& op) {
    if (op.kind == DrawOpKind::Clear) return true;
    return op.kind == DrawOpKind::Fill && op.x1 <= 0 && op.y1 <= 0 && op.x2 >= target.width &&
           op.y2 >= target.height;
}

bool SameTarget(const Framebuffer& a, const Framebuffer& b) {
    return a.pixels == b.pixels && a.width == b.width && a.height == b.height &&
           a.pitch == b.pitch && a.format == b.format;
}

void FillClipped(Framebuffer& target, int x1, int y1, int x2, int y2, uint32_t colour,
                 const FrameRect& clip) {
    const FrameRect r = Intersect(FrameRect{x1, y1, x2, y2}, clip);
    if (!IsEmpty(r)) FillRect(target, r.x0, r.y0, r.x1, r.y1, colour);
}

}  // namespace

bool SameDrawing(const DrawOp& a, const DrawOp& b) {
    if (a.kind != b.kind || a.footprint != b.footprint) return false;
    switch (a.kind) {
        case DrawOpKind::Clear: return true;
        case DrawOpKind::Fill:
        case DrawOpKind::Outline:
            return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 &&
                   a.colour == b.colour;
        case DrawOpKind::Picture: return SamePicture(a, b);
    }
    return false;
}

FrameRect ChangedRegion(const std::vector<DrawOp>& before, const std::vector<DrawOp>& after) {
    FrameRect changed;
    const size_t count = std::max(before.size(), after.size());
    for (size_t i = 0; i < count; ++i) {
        const bool hadOne = i < before.size();
        const bool hasOne = i < after.size();
        if (hadOne && hasOne && SameDrawing(before[i], after[i])) continue;
        if (hadOne) changed = Union(changed, before[i].footprint);
        if (hasOne) changed = Union(changed, after[i].footprint);
    }
    return changed;
}

void RunDrawOp(Framebuffer& target, const DrawOp& op, const FrameRect& clip) {
    const FrameRect area = Intersect(clip, op.footprint);
    if (IsEmpty(area)) return;
    switch (op.kind) {
        case DrawOpKind::Clear:
            FillClipped(target, area.x0, area.y0, area.x1, area.y1, 0, area);
            return;
        case DrawOpKind::Fill:
            FillClipped(target, op.x1, op.y1, op.x2, op.y2, op.colour, area);
            return;
        case DrawOpKind::Outline:
            // One pixel wide along the inside of the box.
            FillClipped(target, op.x1, op.y1, op.x2, op.y1 + 1, op.colour, area);
            FillClipped(target, op.x1, op.y2 - 1, op.x2, op.y2, op.colour, area);
            FillClipped(target, op.x1, op.y1, op.x1 + 1, op.y2, op.colour, area);
            FillClipped(target, op.x2 - 1, op.y1, op.x2, op.y2, op.colour, area);
            return;
        case DrawOpKind::Picture:
            if (op.picture != nullptr) DrawRotatedPicture(target, *op.picture, op.how, area);
            return;
    }
}

bool FrameDamage::HoldsLastFrame(const Framebuffer& target) const {
    return lastValid_ && SameTarget(target, lastTarget_);
}

void FrameDamage::Add(Framebuffer& target, const DrawOp& op) {
    // From a whole cover on, the frame depends on nothing before it: recording
    // starts, and what was drawn at once until then is redrawn at the end.
    if (CoversTarget(target, op)) mode_ = Mode::Recording;
    if (mode_ == Mode::Idle) mode_ = Mode::Immediate;
    if (mode_ == Mode::Immediate) {
        RunDrawOp(target, op, Whole(target));
        drawn_ = Union(drawn_, op.footprint);
        return;
    }
    // Nothing drawn before a whole cover can show through it.
    if (CoversTarget(target, op)) ops_.clear();
    ops_.push_back(op);
}

void FrameDamage::Clear(Framebuffer& target) {
    DrawOp op;
    op.kind = DrawOpKind::Clear;
    op.footprint = Whole(target);
    Add(target, op);
}

void FrameDamage::Fill(Framebuffer& target, int x1, int y1, int x2, int y2, uint32_t colour,
                       bool filled) {
    DrawOp op;
    op.kind = filled ? DrawOpKind::Fill : DrawOpKind::Outline;
    op.x1 = x1;
    op.y1 = y1;
    op.x2 = x2;
    op.y2 = y2;
    op.colour = colour;
    op.footprint = BoxFootprint(target, x1, y1, x2, y2);
    Add(target, op);
}

void FrameDamage::Draw(Framebuffer& target, const Picture& picture, int handle,
                       uint64_t generation, const RotatedDraw& how) {
    DrawOp op;
    op.kind = DrawOpKind::Picture;
    op.handle = handle;
    op.generation = generation;
    op.how = how;
    op.picture = &picture;
    // The same picture drawn the same way in the same place as the last frame's
    // operation at this position covers the same pixels. Taking its footprint
    // from there spares a still frame most of its work: working it out visits
    // every row the picture reaches.
    const size_t index = ops_.size();
    if (mode_ == Mode::Recording && HoldsLastFrame(target) && index < last_.size() &&
        last_[index].kind == DrawOpKind::Picture && SamePicture(last_[index], op)) {
        op.footprint = last_[index].footprint;
    } else {
        op.footprint = picture.format == target.format
                           ? RotatedFootprint(target.width, target.height, picture, how)
                           : FrameRect{};
    }
    Add(target, op);
}

FrameRect FrameDamage::Finish(Framebuffer& target) {
    FrameRect changed;
    switch (mode_) {
        case Mode::Idle: break;
        case Mode::Immediate:
            changed = drawn_;
            lastValid_ = false;
            break;
        case Mode::Recording:
            // Where this frame drew at once, the target no longer holds the last frame.
            changed = HoldsLastFrame(target)
                          ? Union(ChangedRegion(last_, ops_), drawn_)
                          : Whole(target);
            for (const DrawOp& op : ops_) RunDrawOp(target, op, changed);
            for (DrawOp& op : ops_) op.picture = nullptr;  // may be gone by the next frame
            std::swap(last_, ops_);
            ops_.clear();
            lastValid_ = true;
            lastTarget_ = target;
            break;
    }
    mode_ = Mode::Idle;
    drawn_ = FrameRect{};
    return changed;
}

void FrameDamage::Forget() { lastValid_ = false; }
