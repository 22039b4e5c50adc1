// PNG and JPEG through the browser's own decoders (createImageBitmap), without
// colour management, so the file's own values arrive. Sniffing, header limits
// and BMP are kit/shared/picture_decode.cpp's.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

#include "../platform.h"
#include "web_kit.h"

bool PlatformDecodeCodec(ImageKind kind, const uint8_t* data, size_t size,
                         const ImageLimits& limits, Image* out, std::string* why) {
    if (size > static_cast<size_t>(std::numeric_limits<int>::max())) {
        *why = "file too large for the browser's decoder";
        return false;
    }
    int width = 0, height = 0;
    uint8_t* rgba = nullptr;
    if (char* reason = web_kit_decode(data, static_cast<int>(size), &width, &height, &rgba)) {
        *why = std::string(ImageKindName(kind)) + " cannot be decoded: " + reason;
        std::free(reason);
        return false;
    }
    // The decoder may disagree with the header we peeked at; check what it made.
    if (!CheckImageLimits(kind, width, height, limits, why)) {
        std::free(rgba);
        return false;
    }
    Image image;
    image.width = width;
    image.height = height;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    image.xrgb.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = rgba + i * 4;  // alpha dropped: pictures are opaque
        image.xrgb[i] = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
    std::free(rgba);
    *out = std::move(image);
    return true;
}
