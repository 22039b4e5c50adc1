// Turning a picture file into an Image: BMP through our own decoder, PNG and JPEG
// through the platform's codec for exactly those two formats. Nothing else is
// handed to the platform's codecs, so their other format loaders never see
// outside bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../core/image.h"

bool DecodeImageBytes(const uint8_t* data, size_t size, const ImageLimits& limits, Image* out,
                      std::string* why);

// Reads a regular file whole without ever blocking: a FIFO, a device or a
// directory is refused, as is a file larger than maxBytes.
bool ReadPictureFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>* out,
                     std::string* why);

// A picture file and its companion opacity file, read and decoded, before any
// screen format is involved.
struct LoadedImage {
    Image image;
    std::vector<uint8_t> opacity;  // empty when there is no companion
    const char* kind = "unknown";  // of the picture file: "BMP", "PNG" or "JPEG"
    std::string companion;         // the companion's name, when one was used
};

// Reads `path` and, when it exists, CompanionName(path), whose red channel becomes
// the opacity. Fails, with a reason naming the file at fault, when the picture
// cannot be read or decoded, or when the companion exists but cannot be read or
// decoded or differs in width or height.
bool LoadImageWithCompanion(const std::string& path, const ImageLimits& limits, size_t maxBytes,
                            LoadedImage* out, std::string* why);
