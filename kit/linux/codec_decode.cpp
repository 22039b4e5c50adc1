// PNG and JPEG pixels through SDL2_image's loaders for exactly those two formats
// (never IMG_Load, which would try every format it knows). Needs no video
// subsystem, so tests and fuzzers run without a display. Sniffing, header limits
// and BMP are kit/shared/picture_decode.cpp's.
#include <SDL.h>
#include <SDL_image.h>

#include <utility>

#include "../platform.h"

namespace {

bool Fail(std::string* why, const std::string& reason) {
    if (why != nullptr) {
        *why = reason;
    }
    return false;
}

std::string SdlError() {
    const char* error = SDL_GetError();
    return error != nullptr && error[0] != '\0' ? error : "no reason given";
}

bool EnsureImageLoaders(ImageKind kind, std::string* why) {
    const int flag = kind == ImageKind::Png ? IMG_INIT_PNG : IMG_INIT_JPG;
    // IMG_Init only loads the codec libraries; it needs no SDL subsystem.
    if ((IMG_Init(flag) & flag) == 0) {
        return Fail(why, std::string("SDL2_image cannot read ") + ImageKindName(kind) + ": " +
                             SdlError());
    }
    return true;
}

// The surface's pixels as 0x00RRGGBB, converted straight into the image so that
// a large picture is not held a third time. Alpha and colour keys are dropped.
bool CopyOut(SDL_Surface* surface, Image* image) {
    const auto width = static_cast<size_t>(surface->w);
    const auto height = static_cast<size_t>(surface->h);
    image->width = surface->w;
    image->height = surface->h;
    image->xrgb.assign(width * height, 0);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        return false;
    }
    bool done = false;
    const SDL_Palette* palette = surface->format->palette;
    if (surface->format->format == SDL_PIXELFORMAT_INDEX8 && palette != nullptr) {
        for (size_t y = 0; y < height; ++y) {
            const auto* row = static_cast<const uint8_t*>(surface->pixels) +
                              y * static_cast<size_t>(surface->pitch);
            for (size_t x = 0; x < width; ++x) {
                // An index past the palette reads as black.
                if (row[x] < palette->ncolors) {
                    const SDL_Color c = palette->colors[row[x]];
                    image->xrgb[y * width + x] =
                        (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
                }
            }
        }
        done = true;
    } else if (!SDL_ISPIXELFORMAT_INDEXED(surface->format->format)) {
        done = SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels,
                                 surface->pitch, SDL_PIXELFORMAT_ARGB8888, image->xrgb.data(),
                                 surface->w * 4) == 0;
    }
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    if (!done) {  // other indexed layouts: let SDL expand them
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
        if (argb == nullptr) {
            return false;
        }
        done = SDL_ConvertPixels(argb->w, argb->h, SDL_PIXELFORMAT_ARGB8888, argb->pixels,
                                 argb->pitch, SDL_PIXELFORMAT_ARGB8888, image->xrgb.data(),
                                 argb->w * 4) == 0;
        SDL_FreeSurface(argb);
    }
    for (uint32_t& pixel : image->xrgb) {
        pixel &= 0x00FFFFFFu;
    }
    return done;
}

}  // namespace

bool PlatformDecodeCodec(ImageKind kind, const uint8_t* data, size_t size,
                         const ImageLimits& limits, Image* out, std::string* why) {
    if (!EnsureImageLoaders(kind, why)) {
        return false;
    }
    if (size > static_cast<size_t>(INT32_MAX)) {
        return Fail(why, "file too large for SDL2_image");
    }
    SDL_RWops* stream = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (stream == nullptr) {
        return Fail(why, "cannot wrap the bytes for SDL2_image: " + SdlError());
    }
    SDL_Surface* decoded =
        kind == ImageKind::Png ? IMG_LoadPNG_RW(stream) : IMG_LoadJPG_RW(stream);
    SDL_RWclose(stream);
    if (decoded == nullptr) {
        return Fail(why, std::string(ImageKindName(kind)) + " cannot be decoded: " + SdlError());
    }
    // The loader may disagree with the header we peeked at; check what it made.
    if (!CheckImageLimits(kind, decoded->w, decoded->h, limits, why)) {
        SDL_FreeSurface(decoded);
        return false;
    }
    Image image;
    const bool copied = CopyOut(decoded, &image);
    SDL_FreeSurface(decoded);
    if (!copied) {
        return Fail(why, std::string(ImageKindName(kind)) + " cannot be converted: " +
                             SdlError());
    }
    *out = std::move(image);
    return true;
}
