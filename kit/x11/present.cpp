// Present: showing the back buffer once per display refresh, by one of three
// paths chosen at initialise from what the platform really offers.
//  - Renderer: an accelerated OpenGL renderer whose buffer swap waits for the
//    vertical blank. The back buffer is ours and goes up as a streaming texture.
//  - MIT-SHM: an image of our own in memory shared with the X server
//    (shm_image.h), sent without waiting for the server, paced by absolute
//    deadlines on the monotonic clock (kit/shared/pacing.h).
//  - Surface: SDL's window surface, paced the same way, where the server cannot
//    share memory with us (a remote display, no MIT-SHM); SDL waits for the server
//    after each update.
// On the last two only the part of the frame that changed goes to the X server,
// unless the window may not show the last frame (an expose, a hold, a new plan).
// The back buffer is the image or surface itself when its format and size are the
// screen's; otherwise it is ours and is converted (16-bit drawing on a 32-bit X
// screen) and scaled by a whole factor (full screen on a larger desktop) into it,
// centred on black.
// Leaves out the window and its events (window.cpp), drawing, and the frame count
// and hold that every platform's Present shares (kit/shared/presenting.cpp).
#include "present.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../platform.h"
#include "kit_log.h"
#include "pacing.h"
#include "shm_image.h"
#include "x11_connection.h"
#include "x11_platform.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

enum class Path { None, Renderer, Shm, Surface };

// What frames are converted into: the window surface or our MIT-SHM image.
struct Target {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
    Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
};

struct PresentState {
    Path path = Path::None;
    SDL_Window* window = nullptr;
    PixelFormat format = PixelFormat::Xrgb8888;
    Framebuffer back;
    std::vector<uint8_t> own;  // the back buffer when it is not the target itself

    // MIT-SHM and surface paths.
    Target target;
    bool targetStale = false;  // the window's size changed: a new image or surface first
    bool direct = false;
    int scale = 1;
    int offsetX = 0;
    int offsetY = 0;
    SDL_Surface* surface = nullptr;       // surface path
    SDL_Surface* ownAsSurface = nullptr;  // for SDL's blitter, when no fast path fits

    // Renderer path.
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;

    // The screen may not hold the last frame (the first present, a new plan, an
    // expose, a hold): the next present sends all of it, black border included.
    bool wholeDue = true;
};

PresentState g;

Uint32 SdlFormat(PixelFormat format) {
    switch (format) {
        case PixelFormat::Rgb565: return SDL_PIXELFORMAT_RGB565;
        case PixelFormat::Rgb555: return SDL_PIXELFORMAT_RGB555;
        case PixelFormat::Xrgb8888: break;
    }
    return SDL_PIXELFORMAT_RGB888;
}

const char* FormatName(PixelFormat format) { return SDL_GetPixelFormatName(SdlFormat(format)); }

void UseOwnBackBuffer() {
    const int bytes = BytesPerPixel(g.format);
    g.own.resize(static_cast<size_t>(kWidth) * kHeight * static_cast<size_t>(bytes));
    g.back = Framebuffer{g.own.data(), kWidth, kHeight, kWidth * bytes, g.format};
}

// ---- Converting our back buffer into the window surface --------------------------

// Source columns [x0, x1) of one row to one destination row: each source pixel
// `scale` wide, column 0 landing at destination column dxFirst; columns outside
// [0, width) are skipped.
template <typename Src, typename Dst, typename Convert>
void ConvertRow(const Src* src, Dst* dst, int width, int scale, int dxFirst, int x0, int x1,
                Convert convert) {
    if (scale == 1 && dxFirst >= 0 && dxFirst + kWidth <= width) {
        for (int x = x0; x < x1; ++x) dst[dxFirst + x] = convert(src[x]);
        return;
    }
    for (int x = x0; x < x1; ++x) {
        const Dst value = convert(src[x]);
        const int dx = dxFirst + x * scale;
        for (int i = 0; i < scale; ++i)
            if (dx + i >= 0 && dx + i < width) dst[dx + i] = value;
    }
}

// The frame's rectangle `part` into the target, scaled and placed.
template <typename Src, typename Dst, typename Convert>
void ConvertFrame(const Target& target, const FrameRect& part, Convert convert) {
    const auto* base = static_cast<const uint8_t*>(g.back.pixels);
    uint8_t* out = target.pixels;
    // The destination columns the part lands on, for copying a row down.
    const int dxBegin = std::max(0, g.offsetX + part.x0 * g.scale);
    const int dxEnd = std::min(target.width, g.offsetX + part.x1 * g.scale);
    if (dxBegin >= dxEnd) return;
    const size_t copyOffset = static_cast<size_t>(dxBegin) * sizeof(Dst);
    const size_t copyBytes = static_cast<size_t>(dxEnd - dxBegin) * sizeof(Dst);
    for (int y = part.y0; y < part.y1; ++y) {
        const int dyFirst = g.offsetY + y * g.scale;
        int written = -1;
        for (int i = 0; i < g.scale; ++i) {
            const int dy = dyFirst + i;
            if (dy < 0 || dy >= target.height) continue;
            uint8_t* row = out + static_cast<ptrdiff_t>(dy) * target.pitch;
            if (written < 0) {
                const uint8_t* source = base + static_cast<ptrdiff_t>(y) * g.back.pitch;
                ConvertRow(reinterpret_cast<const Src*>(source), reinterpret_cast<Dst*>(row),
                           target.width, g.scale, g.offsetX, part.x0, part.x1, convert);
                written = dy;
            } else {
                std::memcpy(row + copyOffset,
                            out + static_cast<ptrdiff_t>(written) * target.pitch + copyOffset,
                            copyBytes);
            }
        }
    }
}

// True when a fast path handles drawing in `from` converted to `to`.
bool HasFastPath(PixelFormat from, Uint32 to) {
    return to == SDL_PIXELFORMAT_RGB888 || to == SDL_PIXELFORMAT_ARGB8888 ||
           (to == SdlFormat(from) && BytesPerPixel(from) == 2) ||
           (to == SDL_PIXELFORMAT_RGB555 && from == PixelFormat::Rgb565);
}

// True when a fast path handled it.
bool ConvertFast(const Target& target, const FrameRect& part) {
    const Uint32 dst = target.format;
    const bool to32 = dst == SDL_PIXELFORMAT_RGB888 || dst == SDL_PIXELFORMAT_ARGB8888;
    const uint32_t alpha = dst == SDL_PIXELFORMAT_ARGB8888 ? 0xFF000000u : 0u;
    if (to32) {
        switch (g.format) {
            case PixelFormat::Xrgb8888:
                ConvertFrame<uint32_t, uint32_t>(target, part,
                                                 [=](uint32_t p) { return p | alpha; });
                return true;
            case PixelFormat::Rgb565:
                ConvertFrame<uint16_t, uint32_t>(target, part,
                                                 [=](uint16_t p) { return Rgb565ToXrgb(p) | alpha; });
                return true;
            case PixelFormat::Rgb555:
                ConvertFrame<uint16_t, uint32_t>(target, part,
                                                 [=](uint16_t p) { return Rgb555ToXrgb(p) | alpha; });
                return true;
        }
    }
    if (dst == SdlFormat(g.format) && BytesPerPixel(g.format) == 2) {
        ConvertFrame<uint16_t, uint16_t>(target, part, [](uint16_t p) { return p; });
        return true;
    }
    if (dst == SDL_PIXELFORMAT_RGB555 && g.format == PixelFormat::Rgb565) {
        // Green loses its lowest bit, as a 16-bit frame shows on a 15-bit screen.
        ConvertFrame<uint16_t, uint16_t>(target, part, [](uint16_t p) {
            return static_cast<uint16_t>(((p >> 1) & 0x7FE0) | (p & 0x1F));
        });
        return true;
    }
    return false;
}

// Where the frame's rectangle lands on the surface.
SDL_Rect OnSurface(const FrameRect& part) {
    return SDL_Rect{g.offsetX + part.x0 * g.scale, g.offsetY + part.y0 * g.scale,
                    (part.x1 - part.x0) * g.scale, (part.y1 - part.y0) * g.scale};
}

bool ConvertIntoSurface(SDL_Surface* surface, const FrameRect& part) {
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    const Target target{static_cast<uint8_t*>(surface->pixels), surface->w, surface->h,
                        surface->pitch, surface->format->format};
    bool done = ConvertFast(target, part);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (!done && g.ownAsSurface != nullptr) {
        SDL_Rect from{part.x0, part.y0, part.x1 - part.x0, part.y1 - part.y0};
        SDL_Rect where = OnSurface(part);
        done = SDL_BlitScaled(g.ownAsSurface, &from, surface, &where) == 0;
    }
    return done;
}

// ---- The MIT-SHM and surface paths --------------------------------------------------

// How the frame lands on a target of this size: scaled by the largest whole
// factor that fits and centred; drawn into directly where the target is the
// frame's own size and format and may be written at any time.
void Place(const Target& target, bool writable) {
    g.target = target;
    g.targetStale = false;
    g.scale = std::max(1, std::min(target.width / kWidth, target.height / kHeight));
    g.offsetX = (target.width - kWidth * g.scale) / 2;
    g.offsetY = (target.height - kHeight * g.scale) / 2;
    g.direct = target.width == kWidth && target.height == kHeight && writable &&
               target.format == SdlFormat(g.format);
    g.wholeDue = true;
    if (g.ownAsSurface != nullptr) {
        SDL_FreeSurface(g.ownAsSurface);
        g.ownAsSurface = nullptr;
    }
    if (g.direct) {
        g.own.clear();
        g.own.shrink_to_fit();
        g.back = Framebuffer{target.pixels, kWidth, kHeight, target.pitch, g.format};
    } else {
        UseOwnBackBuffer();
    }
}

void LogPlan(const char* path) {
    if (g.direct)
        KitLog("present path: %s %d x %d %s, drawn into directly", path, g.target.width,
               g.target.height, SDL_GetPixelFormatName(g.target.format));
    else
        KitLog("present path: %s %d x %d %s, drawn in %s and converted, scale %d at (%d, %d)",
               path, g.target.width, g.target.height, SDL_GetPixelFormatName(g.target.format),
               FormatName(g.format), g.scale, g.offsetX, g.offsetY);
}

// An image of the window's size; fresh shared memory is zero, so the border is black.
bool PlanShm(std::string* whyNot) {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(g.window, &width, &height);
    ShmImage image;
    if (!OpenShmImage(g.window, width, height, &image, whyNot)) return false;
    if (!HasFastPath(g.format, image.format)) {
        CloseShmImage();
        *whyNot = std::string("no conversion from ") + FormatName(g.format) + " to " +
                  SDL_GetPixelFormatName(image.format);
        return false;
    }
    Place(Target{image.pixels, image.width, image.height, image.pitch, image.format}, true);
    LogPlan("own MIT-SHM image");
    return true;
}

// Fetches the window surface and decides how the back buffer reaches it.
bool PlanSurface() {
    SDL_Surface* surface = SDL_GetWindowSurface(g.window);
    if (surface == nullptr) {
        KitLog("cannot get the window surface: %s", SDL_GetError());
        return false;
    }
    g.surface = surface;
    Place(Target{static_cast<uint8_t*>(surface->pixels), surface->w, surface->h, surface->pitch,
                 surface->format->format},
          !SDL_MUSTLOCK(surface));
    if (!g.direct) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        g.ownAsSurface = SDL_CreateRGBSurfaceWithFormatFrom(
            g.own.data(), kWidth, kHeight, 8 * BytesPerPixel(g.format), g.back.pitch,
            SdlFormat(g.format));
    }
    LogPlan("window surface");
    return true;
}

// After a size change: a new image or surface, carrying the frame drawn so far over.
// Where no image of the new size can be had, the window surface takes over.
bool Replan() {
    std::vector<uint8_t> frame;
    const size_t rowBytes =
        static_cast<size_t>(kWidth) * static_cast<size_t>(BytesPerPixel(g.format));
    if (g.back.pixels != nullptr) {
        frame.resize(rowBytes * kHeight);
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(frame.data() + rowBytes * static_cast<size_t>(y),
                        g.back.pixels + static_cast<ptrdiff_t>(y) * g.back.pitch, rowBytes);
    }
    std::string why;
    if (g.path == Path::Shm && !PlanShm(&why)) {
        KitLog("own MIT-SHM image not used: %s", why.c_str());
        g.path = Path::Surface;
    }
    if (g.path == Path::Surface && !PlanSurface()) return false;
    if (!frame.empty())
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(g.back.pixels + static_cast<ptrdiff_t>(y) * g.back.pitch,
                        frame.data() + rowBytes * static_cast<size_t>(y), rowBytes);
    return true;
}

// Where the frame's rectangle lands, within the target; empty when it falls outside.
SDL_Rect OnTarget(const FrameRect& part) {
    const SDL_Rect where = OnSurface(part);
    const SDL_Rect all{0, 0, g.target.width, g.target.height};
    SDL_Rect inside{};
    if (!SDL_IntersectRect(&where, &all, &inside)) return SDL_Rect{};
    return inside;
}

// The frame goes out as soon as it is drawn, and the sleep to the next pass's
// deadline follows: by its end the server has long read the image, so the wait
// for that before the program draws into it again costs one read, not a wake.
int PresentShm(const FrameRect& changed) {
    const bool whole = g.wholeDue;
    const FrameRect part = whole ? WholeFrame(kWidth, kHeight) : changed;
    if (!IsEmpty(part)) {
        if (!g.direct) ConvertFast(g.target, part);
        const SDL_Rect where = whole ? SDL_Rect{0, 0, g.target.width, g.target.height}
                                     : OnTarget(part);
        if (where.w > 0 && where.h > 0) PutShmImage(where.x, where.y, where.w, where.h);
    }
    g.wholeDue = false;
    SleepWatchingConnections(NextFrameDeadlineNs());
    FinishShmPuts();
    return 0;
}

int PresentSurface(const FrameRect& changed) {
    const bool whole = g.wholeDue;
    const FrameRect part = whole ? WholeFrame(kWidth, kHeight) : changed;
    if (!g.direct && !IsEmpty(part) && !ConvertIntoSurface(g.surface, part)) return -1;
    SleepWatchingConnections(NextFrameDeadlineNs());
    int result = 0;
    if (whole) {
        result = SDL_UpdateWindowSurface(g.window);
    } else if (!IsEmpty(part)) {
        // Only what changed: the rest of the window already shows this frame.
        const SDL_Rect inside = OnTarget(part);
        if (inside.w > 0 && inside.h > 0)
            result = SDL_UpdateWindowSurfaceRects(g.window, &inside, 1);
    }
    g.wholeDue = result != 0;
    return result == 0 ? 0 : -1;
}

// ---- The renderer path ------------------------------------------------------------

bool IsSoftwareRasteriser(const char* name) {
    static const char* const kSoftware[] = {"llvmpipe", "softpipe", "Software Rasterizer",
                                            "swrast", "SWR", "lavapipe"};
    for (const char* word : kSoftware)
        if (std::strstr(name, word) != nullptr) return true;
    return false;
}

// Why a renderer made on this window would not really wait for the vertical
// blank; empty when it would.
std::string RendererShortcoming(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0) return SDL_GetError();
    const std::string name = info.name != nullptr ? info.name : "";
    if (name != "opengl" && name != "opengles2") return "renderer \"" + name + "\" is not OpenGL";
    if ((info.flags & SDL_RENDERER_ACCELERATED) == 0) return "renderer is not accelerated";
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* glName = getString != nullptr ? getString(kGlRenderer) : nullptr;
    if (glName == nullptr) return "no OpenGL renderer name";
    const char* glText = reinterpret_cast<const char*>(glName);
    KitLog("OpenGL renderer: %s", glText);
    if (IsSoftwareRasteriser(glText)) return std::string("software rasteriser ") + glText;
    // SDL falls back to sleeping whole milliseconds when the swap interval did not
    // take, and still reports vsync; only the interval itself tells.
    if (SDL_GL_GetSwapInterval() != 1) return "no swap control (swap interval is not 1)";
    return {};
}

int PresentRenderer(const FrameRect& changed) {
    // The texture keeps the last frame; only the changed part goes up again.
    const FrameRect part = g.wholeDue ? WholeFrame(kWidth, kHeight) : changed;
    if (!IsEmpty(part)) {
        const SDL_Rect where{part.x0, part.y0, part.x1 - part.x0, part.y1 - part.y0};
        const uint8_t* first = g.back.pixels + static_cast<ptrdiff_t>(part.y0) * g.back.pitch +
                               part.x0 * BytesPerPixel(g.format);
        if (SDL_UpdateTexture(g.texture, &where, first, g.back.pitch) != 0) {
            g.wholeDue = true;
            return -1;
        }
    }
    g.wholeDue = false;
    SDL_SetRenderDrawColor(g.renderer, 0, 0, 0, 255);
    SDL_RenderClear(g.renderer);
    if (SDL_RenderCopy(g.renderer, g.texture, nullptr, nullptr) != 0) return -1;
    SDL_RenderPresent(g.renderer);  // waits for the vertical blank
    return 0;
}

}  // namespace

bool OpenRendererPresent(SDL_Window* window, PixelFormat format) {
    LogSection section("looking for a renderer that waits for the vertical blank");
    SDL_Renderer* renderer =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer == nullptr) {
        KitLog("none: %s", SDL_GetError());
        return false;
    }
    const std::string shortcoming = RendererShortcoming(renderer);
    if (!shortcoming.empty()) {
        KitLog("not used: %s", shortcoming.c_str());
        SDL_DestroyRenderer(renderer);
        return false;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_Texture* texture = SDL_CreateTexture(renderer, SdlFormat(format),
                                             SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
    if (texture == nullptr || SDL_RenderSetLogicalSize(renderer, kWidth, kHeight) != 0 ||
        SDL_RenderSetIntegerScale(renderer, SDL_TRUE) != 0) {
        KitLog("not used: %s", SDL_GetError());
        if (texture != nullptr) SDL_DestroyTexture(texture);
        SDL_DestroyRenderer(renderer);
        return false;
    }
    g = PresentState{};
    g.path = Path::Renderer;
    g.window = window;
    g.format = format;
    g.renderer = renderer;
    g.texture = texture;
    UseOwnBackBuffer();
    KitLog("present path: OpenGL renderer, streaming %s texture, vertical blank sync",
           FormatName(format));
    return true;
}

// Our own MIT-SHM image where the server can share memory with us, otherwise the
// window surface. BRELVO_X11_PRESENT=surface asks for the window surface anyway,
// to set the two side by side (bench/run_bench.sh).
bool OpenSurfacePresent(SDL_Window* window, PixelFormat format, double refreshHz) {
    g = PresentState{};
    g.path = Path::Shm;
    g.window = window;
    g.format = format;
    const char* asked = std::getenv("BRELVO_X11_PRESENT");
    std::string why = "BRELVO_X11_PRESENT asks for the window surface";
    if ((asked != nullptr && std::strcmp(asked, "surface") == 0) || !PlanShm(&why)) {
        KitLog("own MIT-SHM image not used: %s", why.c_str());
        g.path = Path::Surface;
        if (!PlanSurface()) {
            g = PresentState{};
            return false;
        }
    }
    StartPacing(refreshHz);
    return true;
}

void ClosePresent() {
    if (g.path == Path::Shm) CloseShmImage();
    if (g.ownAsSurface != nullptr) SDL_FreeSurface(g.ownAsSurface);
    if (g.texture != nullptr) SDL_DestroyTexture(g.texture);
    if (g.renderer != nullptr) SDL_DestroyRenderer(g.renderer);
    g = PresentState{};  // the window surface belongs to the window
}

Framebuffer& PresentBackBuffer() { return g.back; }

void NoteWindowSurfaceChanged() { g.targetStale = true; }

void NoteWholeFrameDue() { g.wholeDue = true; }

void RepaintLastFrame() {
    g.wholeDue = true;  // and once more at the next present, in case this one fell short
    switch (g.path) {
        case Path::None: return;
        case Path::Renderer:
            SDL_SetRenderDrawColor(g.renderer, 0, 0, 0, 255);
            SDL_RenderClear(g.renderer);
            SDL_RenderCopy(g.renderer, g.texture, nullptr, nullptr);
            SDL_RenderPresent(g.renderer);
            return;
        // An image or surface of the old size must not go up; the next present replans.
        case Path::Shm:
            if (g.targetStale) return;
            PutShmImage(0, 0, g.target.width, g.target.height);
            FinishShmPuts();  // the program may draw as soon as the hold ends
            return;
        case Path::Surface:
            if (!g.targetStale) SDL_UpdateWindowSurface(g.window);
            return;
    }
}

int X11Present(const FrameRect& changed) {
    NotePassEnded();
    switch (g.path) {
        case Path::None: return -1;
        case Path::Renderer: return PresentRenderer(changed);
        case Path::Shm:
        case Path::Surface: break;
    }
    if (g.targetStale && !Replan()) return -1;
    return g.path == Path::Shm ? PresentShm(changed) : PresentSurface(changed);
}
