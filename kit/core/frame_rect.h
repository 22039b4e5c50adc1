// A rectangle of the frame's pixels, half-open: x0 <= x < x1, y0 <= y < y1. The
// damage tracking hands one of these to a platform's present to say which part of
// the frame differs from the last one shown.
//
// Windows declares a GDI function of the same name, which hides the type wherever
// windows.h is seen first; written as `struct FrameRect` it is found either way,
// and this header does so throughout.
#pragma once
#include <algorithm>

struct FrameRect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};

inline bool IsEmpty(const struct FrameRect& r) { return r.x1 <= r.x0 || r.y1 <= r.y0; }

inline struct FrameRect WholeFrame(int width, int height) { return {0, 0, width, height}; }

// The smallest rectangle holding both; an empty one adds nothing.
inline struct FrameRect Union(const struct FrameRect& a, const struct FrameRect& b) {
    if (IsEmpty(a)) {
        if (IsEmpty(b)) return {};
        return b;
    }
    if (IsEmpty(b)) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
            std::max(a.y1, b.y1)};
}

// Empty ({0, 0, 0, 0}) when they do not overlap.
inline struct FrameRect Intersect(const struct FrameRect& a, const struct FrameRect& b) {
    const struct FrameRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                             std::min(a.y1, b.y1)};
    if (IsEmpty(r)) return {};
    return r;
}

inline bool operator==(const struct FrameRect& a, const struct FrameRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}
inline bool operator!=(const struct FrameRect& a, const struct FrameRect& b) { return !(a == b); }
