// Recognising picture files by content, and the BMP decoder. Pure functions of
// the bytes they are given: no files, no SDL. PNG and JPEG pixels are decoded
// elsewhere (kit/shared/picture_decode.h); only their headers are read here, to
// refuse absurd sizes before anything is allocated.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "image.h"

enum class ImageKind { Unknown, Bmp, Png, Jpeg };

ImageKind SniffImageKind(const uint8_t* data, size_t size);
const char* ImageKindName(ImageKind kind);  // "BMP", "PNG", "JPEG" or "unknown"

// Every common BMP form: 1, 4, 8, 16, 24 and 32 bits per pixel, RLE4/RLE8, bit
// fields, top-down rows, OS/2 and V4/V5 headers. The fourth byte of a 32-bit pixel
// is ignored. False, with the reason in `why`, for anything malformed or beyond
// `limits`; never reads outside [data, data + size).
bool DecodeBmp(const uint8_t* data, size_t size, const ImageLimits& limits, Image* out,
               std::string* why);

// Width and height from a PNG's IHDR or a JPEG's first frame header. False, with
// the reason, when the header is missing or broken.
bool PeekImageSize(ImageKind kind, const uint8_t* data, size_t size, int* width, int* height,
                   std::string* why);

// False, with the reason, when a claimed size is empty or beyond `limits`.
bool CheckImageLimits(ImageKind kind, int64_t width, int64_t height, const ImageLimits& limits,
                      std::string* why);

// The companion opacity file's name: "_a" inserted before the last "." of the
// file name (not of a folder name), or appended when the file name has none.
std::string CompanionName(const std::string& path);
