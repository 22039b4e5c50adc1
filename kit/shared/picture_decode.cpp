// Turning picture files into Images on every platform: the content decides the
// format, BMP goes to our own decoder, PNG and JPEG to the platform's codec after
// their headers have been checked against the limits, and the companion opacity
// file is found and matched here. Reading bytes and the codecs themselves are
// the platform's (PlatformReadFile, PlatformDecodeCodec); the picture table and
// screen formats live in pictures.cpp.
#include "picture_decode.h"

#include <utility>

#include "../core/image_decode.h"
#include "../platform.h"

namespace {

bool Fail(std::string* why, const std::string& reason) {
    if (why != nullptr) {
        *why = reason;
    }
    return false;
}

bool DecodeWithCodec(ImageKind kind, const uint8_t* data, size_t size, const ImageLimits& limits,
                     Image* out, std::string* why) {
    int width = 0;
    int height = 0;
    if (!PeekImageSize(kind, data, size, &width, &height, why) ||
        !CheckImageLimits(kind, width, height, limits, why)) {
        return false;
    }
    return PlatformDecodeCodec(kind, data, size, limits, out, why);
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
            return DecodeWithCodec(kind, data, size, limits, out, why);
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
    bool missing = false;
    return PlatformReadFile(path, maxBytes, out, &missing, why);
}

bool LoadImageWithCompanion(const std::string& path, const ImageLimits& limits, size_t maxBytes,
                            LoadedImage* out, std::string* why) {
    LoadedImage loaded;
    std::vector<uint8_t> bytes;
    std::string reason;
    bool missing = false;
    if (!PlatformReadFile(path, maxBytes, &bytes, &missing, &reason) ||
        !DecodeImageBytes(bytes.data(), bytes.size(), limits, &loaded.image, &reason)) {
        return Fail(why, "\"" + path + "\": " + reason);
    }
    loaded.kind = ImageKindName(SniffImageKind(bytes.data(), bytes.size()));
    bytes = std::vector<uint8_t>();  // give the memory back before the companion

    const std::string companion = CompanionName(path);
    if (!PlatformReadFile(companion, maxBytes, &bytes, &missing, &reason)) {
        if (missing) {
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
