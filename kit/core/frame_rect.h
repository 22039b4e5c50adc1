// A rectangle of the frame's pixels, half-open: x0 <= x < x1, y0 <= y < y1. The
// damage tracking hands one of these to a platform's present to say which part of
// the frame differs from the last one shown.
#pragma once
#include <algorithm>

struct FrameRect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};

inline bool IsEmpty(const FrameRect& r) { return r.x1 <= r.x0 || r.y1 <= r.y0; }

inline FrameRect WholeFrame(int width, int height) { return FrameRect{0, 0, width, height}; }

// The smallest rectangle holding both; an empty one adds nothing.
inline FrameRect Union(const FrameRect& a, const FrameRect& b) {
    if (IsEmpty(a)) return IsEmpty(b) ? FrameRect{} : b;
    if (IsEmpty(b)) return a;
    return FrameRect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
                     std::max(a.y1, b.y1)};
}

// Empty ({0, 0, 0, 0}) when they do not overlap.
inline FrameRect Intersect(const FrameRect& a, const FrameRect& b) {
    const FrameRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                      std::min(a.y1, b.y1)};
    return IsEmpty(r) ? FrameRect{} : r;
}

inline bool operator==(const FrameRect& a, const FrameRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}
inline bool operator!=(const FrameRect& a, const FrameRect& b) { return !(a == b); }
