// Reading picture files without blocking and decoding their bytes: BMP by our
// own decoder, PNG and JPEG by SDL2_image's loaders for those two formats only
// (never IMG_Load, which would try every format it knows). Needs no video
// subsystem, so tests and fuzzers run without a display. The picture table and
// screen formats live in pictures.cpp.
#include "picture_decode.h"

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "../core/image_decode.h"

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

// The file's bytes, or false with errno-style `error` (0 when the refusal is ours,
// not the system's) and the reason.
bool ReadWhole(const std::string& path, size_t maxBytes, std::vector<uint8_t>* out,
               int* error, std::string* why) {
    *error = 0;
    // O_NONBLOCK: opening a FIFO with no writer must not wait for one.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return Fail(why, std::string("cannot open: ") + std::strerror(*error));
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { close(fd); }
    } closer{fd};

    struct stat info {};
    if (fstat(fd, &info) != 0) {
        *error = errno;
        return Fail(why, std::string("cannot stat: ") + std::strerror(*error));
    }
    if (S_ISDIR(info.st_mode)) {
        return Fail(why, "is a directory, not a file");
    }
    if (!S_ISREG(info.st_mode)) {
        return Fail(why, "is not a regular file (a FIFO, socket or device)");
    }
    if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) > maxBytes) {
        return Fail(why, "is " + std::to_string(info.st_size) + " bytes, more than the " +
                             std::to_string(maxBytes) + "-byte limit");
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    size_t filled = 0;
    // The file may change size while it is read: take what it has, up to the
    // limit, growing in chunks only past the size fstat gave.
    uint8_t chunk[65536];
    for (;;) {
        const bool inPlace = filled < bytes.size();
        uint8_t* target = inPlace ? bytes.data() + filled : chunk;
        const size_t room = inPlace ? bytes.size() - filled : sizeof chunk;
        const ssize_t got = read(fd, target, room);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            *error = errno;
            return Fail(why, std::string("cannot read: ") + std::strerror(*error));
        }
        if (got == 0) {
            break;
        }
        const auto count = static_cast<size_t>(got);
        if (!inPlace) {
            if (count > maxBytes - filled) {
                return Fail(why, "grew past the " + std::to_string(maxBytes) +
                                     "-byte limit while being read");
            }
            bytes.insert(bytes.end(), chunk, chunk + count);
        }
        filled += count;
    }
    bytes.resize(filled);
    *out = std::move(bytes);
    return true;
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

bool DecodeWithSdlImage(ImageKind kind, const uint8_t* data, size_t size,
                        const ImageLimits& limits, Image* out, std::string* why) {
    int width = 0;
    int height = 0;
    if (!PeekImageSize(kind, data, size, &width, &height, why) ||
        !CheckImageLimits(kind, width, height, limits, why) || !EnsureImageLoaders(kind, why)) {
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

}  // namespace

bool DecodeImageBytes(const uint8_t* data, size_t size, const ImageLimits& limits, Image* out,
                      std::string* why) {
    const ImageKind kind = SniffImageKind(data, size);
    switch (kind) {
        case ImageKind::Bmp:
            return DecodeBmp(data, size, limits, out, why);
        case ImageKind::Png:
        case ImageKind::Jpeg:
            return DecodeWithSdlImage(kind, data, size, limits, out, why);
        case ImageKind::Unknown:
            break;
    }
    if (size == 0) {
        return Fail(why, "the file is empty");
    }
    return Fail(why, "not a picture we read (only BMP, PNG and JPEG are read)");
}

bool ReadPictureFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>* out,
                     std::string* why) {
    int error = 0;
    return ReadWhole(path, maxBytes, out, &error, why);
}

bool LoadImageWithCompanion(const std::string& path, const ImageLimits& limits, size_t maxBytes,
                            LoadedImage* out, std::string* why) {
    LoadedImage loaded;
    std::vector<uint8_t> bytes;
    std::string reason;
    int error = 0;
    if (!ReadWhole(path, maxBytes, &bytes, &error, &reason) ||
        !DecodeImageBytes(bytes.data(), bytes.size(), limits, &loaded.image, &reason)) {
        return Fail(why, "\"" + path + "\": " + reason);
    }
    loaded.kind = ImageKindName(SniffImageKind(bytes.data(), bytes.size()));
    bytes = std::vector<uint8_t>();  // give the memory back before the companion

    const std::string companion = CompanionName(path);
    if (!ReadWhole(companion, maxBytes, &bytes, &error, &reason)) {
        if (error == ENOENT) {
            *out = std::move(loaded);
            return true;  // no companion: the picture is opaque
        }
        return Fail(why, "companion \"" + companion + "\": " + reason);
    }
    Image opacity;
    if (!DecodeImageBytes(bytes.data(), bytes.size(), limits, &opacity, &reason)) {
        return Fail(why, "companion \"" + companion + "\": " + reason);
    }
    if (opacity.width != loaded.image.width || opacity.height != loaded.image.height) {
        return Fail(why, "companion \"" + companion + "\" is " + std::to_string(opacity.width) +
                             " x " + std::to_string(opacity.height) + " but \"" + path +
                             "\" is " + std::to_string(loaded.image.width) + " x " +
                             std::to_string(loaded.image.height));
    }
    loaded.opacity.resize(opacity.xrgb.size());
    for (size_t i = 0; i < opacity.xrgb.size(); ++i) {
        loaded.opacity[i] = static_cast<uint8_t>(opacity.xrgb[i] >> 16);
    }
    loaded.companion = companion;
    *out = std::move(loaded);
    return true;
}
