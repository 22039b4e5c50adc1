// Turning a decoded image into a Picture in the screen's format. Decoding and
// the companion opacity file are handled elsewhere.
#include "picture.h"

#include <cstddef>
#include <cstring>

Picture MakePicture(const Image& image, PixelFormat format, uint32_t keyXrgb,
                    const std::vector<uint8_t>* opacity) {
    Picture picture;
    picture.format = format;
    picture.key = FromXrgb(format, keyXrgb);
    if (image.width <= 0 || image.height <= 0) {
        return picture;
    }
    const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    if (image.xrgb.size() < count) {
        return picture;  // a malformed image becomes an empty picture, never a short read
    }
    picture.width = image.width;
    picture.height = image.height;

    const size_t bytes = static_cast<size_t>(BytesPerPixel(format));
    picture.pixels.resize(count * bytes);
    uint8_t* out = picture.pixels.data();
    if (bytes == 4) {
        for (size_t i = 0; i < count; ++i) {
            const uint32_t value = image.xrgb[i] & 0x00FFFFFFu;
            std::memcpy(out + i * 4, &value, 4);
        }
    } else {
        for (size_t i = 0; i < count; ++i) {
            const auto value = static_cast<uint16_t>(FromXrgb(format, image.xrgb[i]));
            std::memcpy(out + i * 2, &value, 2);
        }
    }
    if (opacity != nullptr && opacity->size() >= count) {
        picture.alpha.assign(opacity->begin(), opacity->begin() + static_cast<std::ptrdiff_t>(count));
    }
    return picture;
}
