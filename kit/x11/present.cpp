// Present: showing the back buffer once per display refresh, by one of two paths
// chosen at initialise from what the platform really offers.
//  - Renderer: an accelerated OpenGL renderer whose buffer swap waits for the
//    vertical blank. The back buffer is ours and goes up as a streaming texture.
//  - Surface: the window's own software framebuffer (no OpenGL at all), paced by
//    absolute deadlines on the monotonic clock (kit/shared/pacing.h). Only the
//    part of the frame that changed goes to the X server, unless the window may
//    not show the last frame (an expose, a hold, a new plan). The back buffer is the window
//    surface itself when its format and size are the screen's; otherwise it is
//    ours and is converted (16-bit drawing on a 32-bit X screen) and scaled by a
//    whole factor (full screen on a larger desktop) into the surface.
// Leaves out the window and its events (window.cpp), drawing, and the frame count
// and hold that every platform's Present shares (kit/shared/presenting.cpp).
#include "present.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../platform.h"
#include "kit_log.h"
#include "pacing.h"
#include "x11_connection.h"
#include "x11_platform.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

enum class Path { None, Renderer, Surface };

struct PresentState {
    Path path = Path::None;
    SDL_Window* window = nullptr;
    PixelFormat format = PixelFormat::Xrgb8888;
    Framebuffer back;
    std::vector<uint8_t> own;  // the back buffer when it is not the window surface

    // Surface path.
    SDL_Surface* surface = nullptr;
    bool surfaceStale = false;
    bool direct = false;
    int scale = 1;
    int offsetX = 0;
    int offsetY = 0;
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

// 16-bit components widened with their top bits repeated, so full intensity
// stays 255: the colours a 16-bit screen would show.
inline uint32_t From565(uint32_t p) {
    const uint32_t r = (p >> 11) & 0x1F, gr = (p >> 5) & 0x3F, b = p & 0x1F;
    return ((r << 3 | r >> 2) << 16) | ((gr << 2 | gr >> 4) << 8) | (b << 3 | b >> 2);
}
inline uint32_t From555(uint32_t p) {
    const uint32_t r = (p >> 10) & 0x1F, gr = (p >> 5) & 0x1F, b = p & 0x1F;
    return ((r << 3 | r >> 2) << 16) | ((gr << 3 | gr >> 2) << 8) | (b << 3 | b >> 2);
}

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

// The frame's rectangle `part` into the surface, scaled and placed.
template <typename Src, typename Dst, typename Convert>
void ConvertFrame(SDL_Surface* surface, const FrameRect& part, Convert convert) {
    const auto* base = static_cast<const uint8_t*>(g.back.pixels);
    auto* out = static_cast<uint8_t*>(surface->pixels);
    // The destination columns the part lands on, for copying a row down.
    const int dxBegin = std::max(0, g.offsetX + part.x0 * g.scale);
    const int dxEnd = std::min(surface->w, g.offsetX + part.x1 * g.scale);
    if (dxBegin >= dxEnd) return;
    const size_t copyOffset = static_cast<size_t>(dxBegin) * sizeof(Dst);
    const size_t copyBytes = static_cast<size_t>(dxEnd - dxBegin) * sizeof(Dst);
    for (int y = part.y0; y < part.y1; ++y) {
        const int dyFirst = g.offsetY + y * g.scale;
        int written = -1;
        for (int i = 0; i < g.scale; ++i) {
            const int dy = dyFirst + i;
            if (dy < 0 || dy >= surface->h) continue;
            uint8_t* row = out + static_cast<ptrdiff_t>(dy) * surface->pitch;
            if (written < 0) {
                const uint8_t* source = base + static_cast<ptrdiff_t>(y) * g.back.pitch;
                ConvertRow(reinterpret_cast<const Src*>(source), reinterpret_cast<Dst*>(row),
                           surface->w, g.scale, g.offsetX, part.x0, part.x1, convert);
                written = dy;
            } else {
                std::memcpy(row + copyOffset,
                            out + static_cast<ptrdiff_t>(written) * surface->pitch + copyOffset,
                            copyBytes);
            }
        }
    }
}

// True when a fast path handled it.
bool ConvertFast(SDL_Surface* surface, const FrameRect& part) {
    const Uint32 dst = surface->format->format;
    const bool to32 = dst == SDL_PIXELFORMAT_RGB888 || dst == SDL_PIXELFORMAT_ARGB8888;
    const uint32_t alpha = dst == SDL_PIXELFORMAT_ARGB8888 ? 0xFF000000u : 0u;
    if (to32) {
        switch (g.format) {
            case PixelFormat::Xrgb8888:
                ConvertFrame<uint32_t, uint32_t>(surface, part,
                                                 [=](uint32_t p) { return p | alpha; });
                return true;
            case PixelFormat::Rgb565:
                ConvertFrame<uint16_t, uint32_t>(surface, part,
                                                 [=](uint16_t p) { return From565(p) | alpha; });
                return true;
            case PixelFormat::Rgb555:
                ConvertFrame<uint16_t, uint32_t>(surface, part,
                                                 [=](uint16_t p) { return From555(p) | alpha; });
                return true;
        }
    }
    if (dst == SdlFormat(g.format) && BytesPerPixel(g.format) == 2) {
        ConvertFrame<uint16_t, uint16_t>(surface, part, [](uint16_t p) { return p; });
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
    bool done = ConvertFast(surface, part);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (!done && g.ownAsSurface != nullptr) {
        SDL_Rect from{part.x0, part.y0, part.x1 - part.x0, part.y1 - part.y0};
        SDL_Rect where = OnSurface(part);
        done = SDL_BlitScaled(g.ownAsSurface, &from, surface, &where) == 0;
    }
    return done;
}

// ---- The surface path -------------------------------------------------------------

// Fetches the window surface and decides how the back buffer reaches it.
bool PlanSurface() {
    SDL_Surface* surface = SDL_GetWindowSurface(g.window);
    if (surface == nullptr) {
        KitLog("cannot get the window surface: %s", SDL_GetError());
        return false;
    }
    g.surface = surface;
    g.surfaceStale = false;
    g.scale = std::max(1, std::min(surface->w / kWidth, surface->h / kHeight));
    g.offsetX = (surface->w - kWidth * g.scale) / 2;
    g.offsetY = (surface->h - kHeight * g.scale) / 2;
    g.direct = surface->w == kWidth && surface->h == kHeight && !SDL_MUSTLOCK(surface) &&
               surface->format->format == SdlFormat(g.format);
    g.wholeDue = true;
    if (g.ownAsSurface != nullptr) {
        SDL_FreeSurface(g.ownAsSurface);
        g.ownAsSurface = nullptr;
    }
    if (g.direct) {
        g.own.clear();
        g.own.shrink_to_fit();
        g.back = Framebuffer{static_cast<uint8_t*>(surface->pixels), kWidth, kHeight,
                             surface->pitch, g.format};
        KitLog("present path: window surface %d x %d %s, drawn into directly", surface->w,
               surface->h, SDL_GetPixelFormatName(surface->format->format));
        return true;
    }
    UseOwnBackBuffer();
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    g.ownAsSurface = SDL_CreateRGBSurfaceWithFormatFrom(g.own.data(), kWidth, kHeight,
                                                        8 * BytesPerPixel(g.format), g.back.pitch,
                                                        SdlFormat(g.format));
    KitLog("present path: window surface %d x %d %s, drawn in %s and converted, scale %d at "
           "(%d, %d)",
           surface->w, surface->h, SDL_GetPixelFormatName(surface->format->format),
           FormatName(g.format), g.scale, g.offsetX, g.offsetY);
    return true;
}

// After a size change: fetch the new surface, carrying the frame drawn so far over.
bool ReplanSurface() {
    std::vector<uint8_t> frame;
    const size_t rowBytes =
        static_cast<size_t>(kWidth) * static_cast<size_t>(BytesPerPixel(g.format));
    if (g.back.pixels != nullptr) {
        frame.resize(rowBytes * kHeight);
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(frame.data() + rowBytes * static_cast<size_t>(y),
                        g.back.pixels + static_cast<ptrdiff_t>(y) * g.back.pitch, rowBytes);
    }
    if (!PlanSurface()) return false;
    if (!frame.empty())
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(g.back.pixels + static_cast<ptrdiff_t>(y) * g.back.pitch,
                        frame.data() + rowBytes * static_cast<size_t>(y), rowBytes);
    return true;
}

int PresentSurface(const FrameRect& changed) {
    if (g.surfaceStale && !ReplanSurface()) return -1;
    const bool whole = g.wholeDue;
    const FrameRect part = whole ? WholeFrame(kWidth, kHeight) : changed;
    if (!g.direct && !IsEmpty(part) && !ConvertIntoSurface(g.surface, part)) return -1;
    SleepWatchingConnections(NextFrameDeadlineNs());
    int result = 0;
    if (whole) {
        result = SDL_UpdateWindowSurface(g.window);
    } else if (!IsEmpty(part)) {
        // Only what changed: the rest of the window already shows this frame.
        SDL_Rect where = OnSurface(part);
        SDL_Rect inside{};
        const SDL_Rect all{0, 0, g.surface->w, g.surface->h};
        if (SDL_IntersectRect(&where, &all, &inside))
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

bool OpenSurfacePresent(SDL_Window* window, PixelFormat format, double refreshHz) {
    g = PresentState{};
    g.path = Path::Surface;
    g.window = window;
    g.format = format;
    if (!PlanSurface()) {
        g = PresentState{};
        return false;
    }
    StartPacing(refreshHz);
    return true;
}

void ClosePresent() {
    if (g.ownAsSurface != nullptr) SDL_FreeSurface(g.ownAsSurface);
    if (g.texture != nullptr) SDL_DestroyTexture(g.texture);
    if (g.renderer != nullptr) SDL_DestroyRenderer(g.renderer);
    g = PresentState{};  // the window surface belongs to the window
}

Framebuffer& PresentBackBuffer() { return g.back; }

void NoteWindowSurfaceChanged() { g.surfaceStale = true; }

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
        case Path::Surface:
            // A surface of the old size must not go up; the next present replans.
            if (!g.surfaceStale) SDL_UpdateWindowSurface(g.window);
            return;
    }
}

int X11Present(const FrameRect& changed) {
    NotePassEnded();
    if (g.path == Path::None) return -1;
    return g.path == Path::Renderer ? PresentRenderer(changed) : PresentSurface(changed);
}
