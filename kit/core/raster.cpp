// Software drawing into a Framebuffer: clear, filled box, and the picture turned
// and scaled with nearest-neighbour sampling, colour key and opacity. No
// allocation, no filtering, no anti-aliasing.
#include "raster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

bool Usable(const Framebuffer& target) {
    if (target.pixels == nullptr || target.width <= 0 || target.height <= 0) {
        return false;
    }
    const int64_t rowBytes = int64_t{target.width} * BytesPerPixel(target.format);
    return target.pitch >= rowBytes;
}

uint8_t* Row(const Framebuffer& target, int y) {
    return target.pixels + static_cast<ptrdiff_t>(y) * target.pitch;
}

// Pixels go through memcpy: the buffers are bytes, and a 4-byte memcpy is one load.
template <typename P>
P Load(const uint8_t* at) {
    P value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename P>
void Store(uint8_t* at, P value) {
    std::memcpy(at, &value, sizeof value);
}

template <typename P>
void FillRows(Framebuffer& target, int x1, int y1, int x2, int y2, P value) {
    uint8_t* first = Row(target, y1) + static_cast<size_t>(x1) * sizeof(P);
    const size_t count = static_cast<size_t>(x2 - x1);
    for (size_t i = 0; i < count; ++i) {
        Store<P>(first + i * sizeof(P), value);
    }
    for (int y = y1 + 1; y < y2; ++y) {
        std::memcpy(Row(target, y) + static_cast<size_t>(x1) * sizeof(P), first, count * sizeof(P));
    }
}

// ---- The rotated picture ----------------------------------------------------

// src over dst with opacity 1..254, each component rounded to nearest.
uint32_t Blend(uint32_t src, uint32_t dst, uint32_t opacity, const ChannelLayout& channels) {
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
        const uint32_t s = (src >> channels.shift[i]) & channels.mask[i];
        const uint32_t d = (dst >> channels.shift[i]) & channels.mask[i];
        const uint32_t t = s * opacity + d * (255 - opacity) + 128;
        out |= ((t + (t >> 8)) >> 8) << channels.shift[i];
    }
    return out;
}

// Picture positions are fixed point with this many fraction bits, a constant so
// that the inner loop shifts by an immediate. Positions inside a picture of at
// most kMaxSide pixels stay below 2^60, leaving room for the steps.
constexpr int kFraction = 44;
constexpr int kMaxSide = 1 << 16;

// One run of destination pixels along a row, with the picture position of the
// first one and the step per pixel in fixed point. Positions are unsigned, so one
// left of or above the picture wraps and fails the same `< width` test as one
// right of or below it.
struct Span {
    uint8_t* out;  // first destination pixel
    int count;
    uint64_t u, v, du, dv;
};

struct Source {
    const uint8_t* pixels;
    const uint8_t* alpha;
    uint64_t width;
    uint64_t height;
    uint32_t key;
    ChannelLayout channels;
};

// Draws one picture pixel at `at`, with the colour key and opacity applied.
template <typename P, bool kKeyed, bool kBlended>
inline void Put(uint8_t* at, const uint8_t* pixels, const uint8_t* alpha, size_t index, P key,
                const ChannelLayout& channels) {
    P value = Load<P>(pixels + index * sizeof(P));
    if (kKeyed && value == key) {
        return;
    }
    if (kBlended) {
        const uint32_t opacity = alpha[index];
        if (opacity == 0) {
            return;
        }
        if (opacity != 255) {
            value = static_cast<P>(Blend(value, Load<P>(at), opacity, channels));
        }
    }
    Store<P>(at, value);
}

uint64_t Magnitude(uint64_t step) {
    return (step >> 63) != 0 ? 0 - step : step;
}

// How far ahead to fetch picture pixels when the picture outgrows the caches.
constexpr int kPrefetchAhead = 32;

template <typename P, bool kKeyed, bool kBlended, bool kPrefetch>
void DrawSpan(const Span& span, const Source& source) {
    // Everything in locals: stores through the destination could alias the structs.
    const uint8_t* const pixels = source.pixels;
    const uint8_t* const alpha = source.alpha;
    const uint64_t width = source.width;
    const uint64_t height = source.height;
    constexpr int fraction = kFraction;
    const P key = static_cast<P>(source.key);
    const ChannelLayout channels = source.channels;
    uint8_t* const out = span.out;
    const uint64_t du = span.du;
    const uint64_t dv = span.dv;
    uint64_t u = span.u;
    uint64_t v = span.v;
    const auto inside = [&](uint64_t pu, uint64_t pv) {
        return (pu >> fraction) < width && (pv >> fraction) < height;
    };

    // The run was solved in double; trim the ends the fixed-point test rejects.
    int first = 0;
    int last = span.count;
    while (first < last && !inside(u, v)) {
        u += du;
        v += dv;
        ++first;
    }
    while (first < last) {
        const uint64_t k = static_cast<uint64_t>(last - 1 - first);
        if (inside(u + k * du, v + k * dv)) break;
        --last;
    }
    if (first >= last) return;

    // Both ends inside and no wrap-around between them: every pixel between is
    // inside too, as the position is linear in the pixel. Otherwise test each.
    const uint64_t steps = static_cast<uint64_t>(last - 1 - first);
    const uint64_t noWrap = uint64_t{1} << 62;
    const bool straight =
        steps == 0 || (Magnitude(du) <= noWrap / steps && Magnitude(dv) <= noWrap / steps);
    if (!straight) {
        for (int i = first; i < last; ++i, u += du, v += dv) {
            if (inside(u, v)) {
                const size_t index = static_cast<size_t>((v >> fraction) * width + (u >> fraction));
                Put<P, kKeyed, kBlended>(out + static_cast<size_t>(i) * sizeof(P), pixels, alpha,
                                         index, key, channels);
            }
        }
        return;
    }
    const uint64_t lastIndex = width * height - 1;
    const uint64_t aheadU = du * kPrefetchAhead;
    const uint64_t aheadV = dv * kPrefetchAhead;
    for (int i = first; i < last; ++i, u += du, v += dv) {
        if (kPrefetch) {
            const uint64_t pu = u + aheadU;
            const uint64_t pv = v + aheadV;
            const uint64_t ahead = std::min((pv >> fraction) * width + (pu >> fraction), lastIndex);
            __builtin_prefetch(pixels + ahead * sizeof(P));
        }
        const size_t index = static_cast<size_t>((v >> fraction) * width + (u >> fraction));
        Put<P, kKeyed, kBlended>(out + static_cast<size_t>(i) * sizeof(P), pixels, alpha, index,
                                 key, channels);
    }
}

using SpanDrawer = void (*)(const Span&, const Source&);

template <typename P, bool kPrefetch>
SpanDrawer ChooseDrawer(bool keyed, bool blended) {
    if (keyed) {
        return blended ? DrawSpan<P, true, true, kPrefetch> : DrawSpan<P, true, false, kPrefetch>;
    }
    return blended ? DrawSpan<P, false, true, kPrefetch> : DrawSpan<P, false, false, kPrefetch>;
}

template <typename P>
SpanDrawer ChooseDrawer(bool keyed, bool blended, bool prefetch) {
    return prefetch ? ChooseDrawer<P, true>(keyed, blended) : ChooseDrawer<P, false>(keyed, blended);
}

// Smallest integer >= x, and one past the largest integer <= x, each clamped to
// [lo, hi]; NaN gives lo, so a broken bound yields an empty range.
int FirstFrom(double x, int lo, int hi) {
    if (!(x > lo)) return lo;
    if (x >= hi) return hi;
    return static_cast<int>(std::ceil(x));
}

int EndAfter(double x, int lo, int hi) {
    if (!(x >= lo)) return lo;
    if (x >= hi) return hi;
    return static_cast<int>(std::floor(x)) + 1;
}

// The q for which lo <= k*q < hi, as a closed interval (the half-open ends are
// settled later by the index test). False when no q qualifies.
bool Solve(double k, double lo, double hi, double* qlo, double* qhi) {
    if (k > 0) {
        *qlo = lo / k;
        *qhi = hi / k;
    } else if (k < 0) {
        *qlo = hi / k;
        *qhi = lo / k;
    } else {
        if (!(lo <= 0 && 0 < hi)) return false;
        *qlo = -HUGE_VAL;
        *qhi = HUGE_VAL;
    }
    return true;
}

// A picture coordinate in fixed point, saturated far outside any picture (NaN
// lands there too) so that no conversion overflows.
uint64_t ToFixed(double x, double one) {
    const double limit = 2305843009213693952.0;  // 2^61
    double y = std::floor(x * one);
    if (!(y > -limit)) y = -limit;
    if (y > limit) y = limit;
    return static_cast<uint64_t>(static_cast<int64_t>(y));
}

// Widening of each solved run, in destination pixels, so that rounding in the
// solve never loses a pixel; the index test then decides the ends.
constexpr double kSpanSlack = 1e-6;

constexpr size_t kCachedPictureBytes = size_t{1} << 20;

}  // namespace

void ClearFrame(Framebuffer& target) {
    if (!Usable(target)) return;
    const size_t rowBytes = static_cast<size_t>(target.width) * BytesPerPixel(target.format);
    for (int y = 0; y < target.height; ++y) {
        std::memset(Row(target, y), 0, rowBytes);
    }
}

void FillRect(Framebuffer& target, int x1, int y1, int x2, int y2, uint32_t colour) {
    if (!Usable(target)) return;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, target.width);
    y2 = std::min(y2, target.height);
    if (x1 >= x2 || y1 >= y2) return;
    if (BytesPerPixel(target.format) == 4) {
        FillRows<uint32_t>(target, x1, y1, x2, y2, colour);
    } else {
        FillRows<uint16_t>(target, x1, y1, x2, y2, static_cast<uint16_t>(colour));
    }
}

namespace {

// What every row of one rotated draw shares, solved once.
struct RotatedPlan {
    double cosA = 1, sinA = 0, s = 1;
    double halfW = 0, halfH = 0;
    double cx = 0, cy = 0;
    double a = 0, b = 0, divisor = 1, boundW = 0, boundH = 0;
    int rowBegin = 0;
    int rowEnd = 0;
};

// False when the draw would draw nothing at all.
bool PlanRotated(int targetWidth, int targetHeight, const Picture& picture, const RotatedDraw& how,
                 RotatedPlan* plan) {
    if (targetWidth <= 0 || targetHeight <= 0) return false;
    if (picture.width <= 0 || picture.height <= 0) return false;
    if (picture.width > kMaxSide || picture.height > kMaxSide) return false;
    if (!std::isfinite(how.centreX) || !std::isfinite(how.centreY) || !std::isfinite(how.scale) ||
        !std::isfinite(how.angle) || how.scale == 0) {
        return false;
    }
    RotatedPlan& p = *plan;
    // A negative scale is the same picture at |s| turned by a further 180 degrees.
    p.cosA = std::cos(how.angle);
    p.sinA = std::sin(how.angle);
    p.s = how.scale;
    if (p.s < 0) {
        p.s = -p.s;
        p.cosA = -p.cosA;
        p.sinA = -p.sinA;
    }
    p.halfW = 0.5 * picture.width;
    p.halfH = 0.5 * picture.height;
    p.cx = how.centreX;
    p.cy = how.centreY;

    // A pixel centre at (qx, qy) from the picture's centre on screen maps to
    // picture offsets ((a*qx + b*qy) / divisor, (a*qy - b*qx) / divisor), inside
    // when within (boundW, boundH). The scale goes where it cannot overflow:
    // divided into the angle when large, multiplied into the bounds when small.
    const bool large = p.s >= 1;
    p.a = large ? p.cosA / p.s : p.cosA;
    p.b = large ? p.sinA / p.s : p.sinA;
    p.divisor = large ? 1 : p.s;
    p.boundW = large ? p.halfW : p.s * p.halfW;
    p.boundH = large ? p.halfH : p.s * p.halfH;

    // Rows that the turned picture's bounding box reaches (infinite at most, never NaN).
    const double reachY = p.s * (std::fabs(p.sinA) * p.halfW + std::fabs(p.cosA) * p.halfH);
    p.rowBegin = FirstFrom(p.cy - reachY - 0.5 - kSpanSlack, 0, targetHeight);
    p.rowEnd = EndAfter(p.cy + reachY - 0.5 + kSpanSlack, 0, targetHeight);
    return p.rowBegin < p.rowEnd;
}

// The run of row py whose pixel centres may map inside the picture; false when none.
bool SolveRun(const RotatedPlan& p, int targetWidth, int py, int* begin, int* end) {
    const double qy = py + 0.5 - p.cy;
    double uLo = 0, uHi = 0, vLo = 0, vHi = 0;
    if (!Solve(p.a, -p.boundW - p.b * qy, p.boundW - p.b * qy, &uLo, &uHi)) return false;
    if (!Solve(-p.b, -p.boundH - p.a * qy, p.boundH - p.a * qy, &vLo, &vHi)) return false;
    const double qLo = std::max(uLo, vLo);
    const double qHi = std::min(uHi, vHi);
    *begin = FirstFrom(qLo + p.cx - 0.5 - kSpanSlack, 0, targetWidth);
    *end = EndAfter(qHi + p.cx - 0.5 + kSpanSlack, 0, targetWidth);
    return *begin < *end;
}

bool PictureUsable(const Picture& picture) {
    const size_t bytes = static_cast<size_t>(BytesPerPixel(picture.format));
    const size_t count = static_cast<size_t>(std::max(picture.width, 0)) *
                         static_cast<size_t>(std::max(picture.height, 0));
    if (picture.pixels.size() < count * bytes) return false;
    return picture.alpha.empty() || picture.alpha.size() >= count;
}

}  // namespace

// Pixel-centre convention: destination pixel (px, py) is drawn when its centre
// (px + 0.5, py + 0.5), mapped back through the turn and scale, falls inside the
// picture, where picture pixel i covers [i, i + 1); it takes the picture pixel
// the mapped centre falls in.
//
// Each run's first position is solved in double at the run's unclipped start and
// the rest follow by fixed-point steps, which wrap exactly; a clipped run steps to
// the clip's edge the same way, so clipping never changes a pixel.
void DrawRotatedPicture(Framebuffer& target, const Picture& picture, const RotatedDraw& how,
                        const FrameRect& clip) {
    if (!Usable(target) || picture.format != target.format) return;
    if (!PictureUsable(picture)) return;
    RotatedPlan p;
    if (!PlanRotated(target.width, target.height, picture, how, &p)) return;
    const FrameRect area = Intersect(clip, WholeFrame(target.width, target.height));
    if (IsEmpty(area)) return;
    const size_t bytes = static_cast<size_t>(BytesPerPixel(picture.format));
    const size_t count = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);

    Source source;
    source.pixels = picture.pixels.data();
    source.alpha = picture.alpha.empty() ? nullptr : picture.alpha.data();
    source.width = static_cast<uint64_t>(picture.width);
    source.height = static_cast<uint64_t>(picture.height);
    source.key = picture.key;
    source.channels = ChannelLayoutOf(picture.format);
    const double one = std::ldexp(1.0, kFraction);

    const bool blended = source.alpha != nullptr;
    // Small pictures stay in the caches. A large one shown small is read one cache
    // line per pixel drawn, and fetching ahead overlaps some of those misses.
    const bool prefetch = count * bytes > kCachedPictureBytes;
    const SpanDrawer draw = bytes == 4 ? ChooseDrawer<uint32_t>(how.transparent, blended, prefetch)
                                       : ChooseDrawer<uint16_t>(how.transparent, blended, prefetch);

    // Steps per destination pixel along a row; huge only when a run is a single
    // pixel, where the step is never used, and saturated by ToFixed then.
    uint64_t du = ToFixed(p.cosA / p.s, one);
    const uint64_t dv = ToFixed(-p.sinA / p.s, one);
    const uint64_t mirrorBase = (source.width << kFraction) - 1;
    if (how.mirrored) {
        du = 0 - du;
    }

    const int rowBegin = std::max(p.rowBegin, area.y0);
    const int rowEnd = std::min(p.rowEnd, area.y1);
    for (int py = rowBegin; py < rowEnd; ++py) {
        int begin = 0, end = 0;
        if (!SolveRun(p, target.width, py, &begin, &end)) continue;
        const int first = std::max(begin, area.x0);
        const int last = std::min(end, area.x1);
        if (first >= last) continue;

        // The run's first position exactly, in double; the rest by fixed-point steps.
        const double qy = py + 0.5 - p.cy;
        const double qx = begin + 0.5 - p.cx;
        const double u = p.halfW + (p.a * qx + p.b * qy) / p.divisor;
        const double v = p.halfH + (p.a * qy - p.b * qx) / p.divisor;
        // Mirrored: the flipped picture's index w-1-i, taken in fixed point so the
        // inside test stays the same.
        const uint64_t skipped = static_cast<uint64_t>(first - begin);
        Span span;
        span.out = Row(target, py) + static_cast<size_t>(first) * bytes;
        span.count = last - first;
        span.u = (how.mirrored ? mirrorBase - ToFixed(u, one) : ToFixed(u, one)) + skipped * du;
        span.v = ToFixed(v, one) + skipped * dv;
        span.du = du;
        span.dv = dv;
        draw(span, source);
    }
}

void DrawRotatedPicture(Framebuffer& target, const Picture& picture, const RotatedDraw& how) {
    DrawRotatedPicture(target, picture, how, WholeFrame(target.width, target.height));
}

FrameRect RotatedFootprint(int targetWidth, int targetHeight, const Picture& picture,
                           const RotatedDraw& how) {
    if (!PictureUsable(picture)) return FrameRect{};
    RotatedPlan p;
    if (!PlanRotated(targetWidth, targetHeight, picture, how, &p)) return FrameRect{};
    FrameRect reach;
    for (int py = p.rowBegin; py < p.rowEnd; ++py) {
        int begin = 0, end = 0;
        if (SolveRun(p, targetWidth, py, &begin, &end))
            reach = Union(reach, FrameRect{begin, py, end, py + 1});
    }
    return reach;
}
