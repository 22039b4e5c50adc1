// Signature sniffing, the BMP decoder, PNG/JPEG header peeking and the companion
// file's name. Works on a byte range only; PNG and JPEG pixels are decoded by the
// SDL side. Every read goes through a bounds check against the range, and every
// size is computed in 64 bits after the limits have capped its factors.
#include "image_decode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

// Bounded little- and big-endian readers: out-of-range reads fail instead of
// touching memory past the buffer.
class Bytes {
public:
    // Keeps a bare pointer and a length, so the caller's buffer must outlive this object.
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t size() const { return size_; }
    // Subtracting from size_ after the first test avoids offset + count, which could wrap around
    // for a huge count and pass.
    bool Has(uint64_t offset, uint64_t count) const {
        return offset <= size_ && count <= size_ - offset;
    }
    // This reader and the ones below do not check the range themselves. Call Has, or compare with
    // size(), for all the bytes wanted before using them.
    uint8_t U8(size_t offset) const { return data_[offset]; }
    uint16_t Le16(size_t offset) const {
        return static_cast<uint16_t>(data_[offset] | (data_[offset + 1] << 8));
    }
    uint32_t Le32(size_t offset) const {
        // Each byte is widened before it is shifted: as a plain int, a top byte of 0x80 or more
        // would be shifted into the sign bit.
        return static_cast<uint32_t>(data_[offset]) |
               (static_cast<uint32_t>(data_[offset + 1]) << 8) |
               (static_cast<uint32_t>(data_[offset + 2]) << 16) |
               (static_cast<uint32_t>(data_[offset + 3]) << 24);
    }
    uint16_t Be16(size_t offset) const {
        return static_cast<uint16_t>((data_[offset] << 8) | data_[offset + 1]);
    }
    uint32_t Be32(size_t offset) const {
        return (static_cast<uint32_t>(data_[offset]) << 24) |
               (static_cast<uint32_t>(data_[offset + 1]) << 16) |
               (static_cast<uint32_t>(data_[offset + 2]) << 8) |
               static_cast<uint32_t>(data_[offset + 3]);
    }
    const uint8_t* At(size_t offset) const { return data_ + offset; }

private:
    const uint8_t* data_;
    size_t size_;
};

// Returns false so that a caller can report and leave in one statement. A null `why` means that
// the caller does not want the reason.
bool Fail(std::string* why, const std::string& reason) {
    if (why != nullptr) {
        *why = reason;
    }
    return false;
}

// The size check shared by DecodeBmp and CheckImageLimits. The order matters: empty sizes go
// first, then each side is capped, and the product is formed last.
bool WithinLimits(int64_t width, int64_t height, const ImageLimits& limits, const char* what,
                  std::string* why) {
    if (width <= 0 || height <= 0) {
        return Fail(why, std::string(what) + " claims " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels, which is empty");
    }
    const std::string claims =
        std::string(what) + " claims " + std::to_string(width) + " x " + std::to_string(height);
    if (width > limits.maxSide || height > limits.maxSide) {
        return Fail(why, claims + " pixels, beyond the limit of " + std::to_string(limits.maxSide) +
                             " pixels on a side");
    }
    // Both sides are capped now, so the product fits.
    if (width * height > limits.maxPixels) {
        return Fail(why, claims + " pixels, beyond the limit of " + std::to_string(limits.maxPixels) +
                             " pixels in all");
    }
    return true;
}

// One colour channel described by a bit mask: where it sits and how to widen it
// to 8 bits (a 5-bit 31 becomes 255, not 248).
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    uint32_t Extract(uint32_t pixel) const {
        if (bits == 0) {
            return 0;
        }
        // Fields of 8 bits or more lose their low bits. Narrower ones are scaled with rounding: a
        // 5-bit 16 becomes (16 * 255 + 15) / 31 = 132.
        const uint32_t value = (pixel & mask) >> shift;
        if (bits >= 8) {
            return value >> (bits - 8);
        }
        const uint32_t top = (uint32_t{1} << bits) - 1;
        return (value * 255u + top / 2) / top;
    }
};

// False for a mask whose set bits are not one contiguous run.
bool MakeChannel(uint32_t mask, Channel* channel) {
    channel->mask = mask;
    channel->shift = 0;
    channel->bits = 0;
    // An absent channel is valid and extracts as 0. It has to leave here, because the search for
    // the lowest set bit below would not end on zero.
    if (mask == 0) {
        return true;
    }
    uint32_t m = mask;
    while ((m & 1u) == 0) {
        m >>= 1;
        ++channel->shift;
    }
    while ((m & 1u) != 0) {
        m >>= 1;
        ++channel->bits;
    }
    // Anything left after the first run is a second run. 0x07E0 gives shift 5, 6 bits and a
    // remainder of 0; 0x0505 leaves bits over and fails.
    return m == 0;
}

// Values of the header's compression field that ReadBmpHeader accepts; it refuses the others by
// number.
constexpr uint32_t kRgb = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kAlphaBitFields = 6;

// Size of the file header. Field offsets in the info header count from here.
constexpr size_t kFileHeader = 14;

// What ReadBmpHeader learns and the decoders work from. The sides are as the file claims them
// until WithinLimits has passed them, so nothing may be allocated from them before that.
struct BmpHeader {
    int64_t width = 0;
    int64_t height = 0;  // positive; topDown says which way the rows run
    bool topDown = false;
    uint32_t bitCount = 0;
    uint32_t compression = kRgb;
    uint32_t colourCount = 0;
    size_t paletteStart = 0;
    size_t paletteEntrySize = 4;
    uint64_t pixelOffset = 0;
    std::array<uint32_t, 3> masks{};
};

// Reads the headers and refuses combinations that the decoders do not handle. The decoders rely on
// its checks of bit depth, compression and pixel offset and do not repeat them.
bool ReadBmpHeader(const Bytes& in, BmpHeader* h, std::string* why) {
    if (!in.Has(0, kFileHeader + 4)) {
        return Fail(why, "BMP is too short to hold its headers");
    }
    h->pixelOffset = in.Le32(10);
    const uint32_t infoSize = in.Le32(kFileHeader);
    // From here on, any field that lies within infoSize can be read without another range check.
    if (!in.Has(kFileHeader, infoSize)) {
        return Fail(why, "BMP header of " + std::to_string(infoSize) +
                             " bytes runs past the end of the file");
    }
    uint32_t planes = 0;
    if (infoSize == 12) {  // OS/2 core header: 16-bit sides, 3-byte palette entries
        h->width = in.Le16(kFileHeader + 4);
        h->height = in.Le16(kFileHeader + 6);
        planes = in.Le16(kFileHeader + 8);
        h->bitCount = in.Le16(kFileHeader + 10);
        h->paletteEntrySize = 3;
    } else if (infoSize >= 16 && infoSize <= 124) {
        // Fields that a short OS/2 2.x header leaves out read as zero.
        auto field32 = [&](size_t offset) -> uint32_t {
            // A 16-byte header ends before compression and colourCount, so both become 0:
            // uncompressed, with a full palette. The two 16-bit fields at 12 and 14 need no such
            // test, since infoSize is at least 16.
            return offset + 4 <= infoSize ? in.Le32(kFileHeader + offset) : 0;
        };
        h->width = static_cast<int32_t>(field32(4));
        // Held in 64 bits so that the most negative 32-bit height can be negated without overflow.
        const int64_t height = static_cast<int32_t>(field32(8));
        h->topDown = height < 0;
        h->height = height < 0 ? -height : height;
        planes = in.Le16(kFileHeader + 12);
        h->bitCount = in.Le16(kFileHeader + 14);
        h->compression = field32(16);
        h->colourCount = field32(32);
    } else {
        return Fail(why, "BMP header size " + std::to_string(infoSize) + " is not one we know");
    }
    // The palette normally follows the info header. The bit field branch below moves it when the
    // masks lie in between.
    h->paletteStart = kFileHeader + infoSize;

    if (planes != 1) {
        return Fail(why, "BMP has " + std::to_string(planes) + " planes instead of 1");
    }
    if (h->compression == kBitFields || h->compression == kAlphaBitFields) {
        if (h->bitCount != 16 && h->bitCount != 32) {
            return Fail(why, "BMP bit fields need 16 or 32 bits per pixel, not " +
                                 std::to_string(h->bitCount));
        }
        // The masks sit right after the 40-byte header, inside it for V2 and later.
        const size_t maskCount = h->compression == kAlphaBitFields ? 4 : 3;
        // Just the three colour masks are read, so 12 bytes are enough. A fourth, alpha mask
        // counts only towards where the palette starts.
        if (!in.Has(kFileHeader + 40, 12)) {
            return Fail(why, "BMP bit field masks are cut off");
        }
        for (size_t i = 0; i < 3; ++i) {
            h->masks[i] = in.Le32(kFileHeader + 40 + 4 * i);
        }
        // With a 40-byte header the masks come after it, so three of them put the palette at 14 +
        // 40 + 12 = 66. A header long enough to contain its masks keeps the start set above.
        if (infoSize < 40 + 4 * maskCount) {
            h->paletteStart = kFileHeader + 40 + 4 * maskCount;
        }
    } else if (h->compression == kRle8 && h->bitCount != 8) {
        return Fail(why, "BMP RLE8 with " + std::to_string(h->bitCount) + " bits per pixel");
    } else if (h->compression == kRle4 && h->bitCount != 4) {
        return Fail(why, "BMP RLE4 with " + std::to_string(h->bitCount) + " bits per pixel");
    } else if (h->compression != kRgb && h->compression != kRle8 && h->compression != kRle4) {
        return Fail(why, "BMP compression " + std::to_string(h->compression) +
                             " (embedded JPEG/PNG, Huffman or RLE24) is not read");
    }
    // DecodeUncompressed divides by the depth and takes its default case to mean 24, so a new
    // depth needs a case there as well as here.
    switch (h->bitCount) {
        case 1: case 2: case 4: case 8: case 16: case 24: case 32:
            break;
        default:
            return Fail(why, "BMP has " + std::to_string(h->bitCount) +
                                 " bits per pixel, which is not read");
    }
    // DecodeRle places its rows from the bottom up and does not look at topDown.
    if ((h->compression == kRle8 || h->compression == kRle4) && h->topDown) {
        return Fail(why, "BMP is top-down and RLE compressed, which is not allowed");
    }
    // Keeps the subtraction of pixelOffset from the file size in DecodeUncompressed from wrapping
    // around.
    if (h->pixelOffset >= in.size()) {
        return Fail(why, "BMP pixel data starts at " + std::to_string(h->pixelOffset) +
                             ", past the end of the file (" + std::to_string(in.size()) +
                             " bytes)");
    }
    return true;
}

// Entries past the end of the file, or past the 2^bits an index can reach, are
// never read; indices that point at them get black.
std::array<uint32_t, 256> ReadPalette(const Bytes& in, const BmpHeader& h) {
    std::array<uint32_t, 256> palette{};
    // Callers come here with at most 8 bits per pixel, so this is at most 256 and fits the array.
    const uint32_t reachable = uint32_t{1} << h.bitCount;
    // A count of 0 means the full palette. A count above what an index can reach is cut down to
    // it.
    uint64_t count = h.colourCount == 0 || h.colourCount > reachable ? reachable : h.colourCount;
    if (h.pixelOffset > h.paletteStart) {
        // An OS/2 core header gives no count: the room before the pixels does.
        count = std::min<uint64_t>(count, (h.pixelOffset - h.paletteStart) / h.paletteEntrySize);
    }
    for (size_t i = 0; i < count; ++i) {
        const uint64_t at = h.paletteStart + uint64_t{i} * h.paletteEntrySize;
        // Three bytes are enough even for 4-byte entries, because the fourth is not used. Entries
        // are stored blue, green, red.
        if (!in.Has(at, 3)) {
            break;
        }
        const auto offset = static_cast<size_t>(at);
        palette[i] = (uint32_t{in.U8(offset + 2)} << 16) | (uint32_t{in.U8(offset + 1)} << 8) |
                     in.U8(offset);
    }
    return palette;
}

bool DecodeUncompressed(const Bytes& in, const BmpHeader& h, Image* out, std::string* why) {
    const uint64_t width = static_cast<uint64_t>(h.width);
    const uint64_t height = static_cast<uint64_t>(h.height);
    const uint64_t rowBits = width * h.bitCount;
    // Rows are padded to 4 bytes. Three pixels of 24 bits are 72 bits, so the stride is 12 bytes,
    // while the last row needs just 9.
    const uint64_t stride = (rowBits + 31) / 32 * 4;
    const uint64_t lastRow = (rowBits + 7) / 8;  // the final row's padding may be missing
    const uint64_t available = in.size() - h.pixelOffset;
    // WithinLimits has already refused a height of 0, so height - 1 does not wrap. This one
    // comparison covers every row read below.
    const uint64_t needed = stride * (height - 1) + lastRow;
    if (needed > available) {
        return Fail(why, "BMP of " + std::to_string(h.width) + " x " + std::to_string(h.height) +
                             " needs " + std::to_string(needed) + " bytes of pixels but has " +
                             std::to_string(available));
    }

    std::array<uint32_t, 256> palette{};
    if (h.bitCount <= 8) {
        palette = ReadPalette(in, h);
    }
    std::array<Channel, 3> channels;
    if (h.bitCount == 16 || h.bitCount == 32) {
        // Without bit fields the layout is fixed: 5 bits a channel for 16-bit pixels and 8 for
        // 32-bit ones, whose top byte is ignored.
        std::array<uint32_t, 3> masks = h.bitCount == 16
                                            ? std::array<uint32_t, 3>{0x7C00u, 0x03E0u, 0x001Fu}
                                            : std::array<uint32_t, 3>{0xFF0000u, 0xFF00u, 0xFFu};
        if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
            masks = h.masks;
        }
        for (size_t i = 0; i < 3; ++i) {
            if (!MakeChannel(masks[i], &channels[i])) {
                return Fail(why, "BMP bit field mask is not one run of bits");
            }
        }
    }

    out->width = static_cast<int>(h.width);
    out->height = static_cast<int>(h.height);
    out->xrgb.assign(static_cast<size_t>(width * height), 0);
    const auto w = static_cast<size_t>(width);
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        // BMP rows normally run from the bottom up, so the top row of the picture is the last in
        // the file. Image wants the top row first.
        const size_t fileRow = h.topDown ? y : static_cast<size_t>(height) - 1 - y;
        const uint8_t* row = in.At(static_cast<size_t>(h.pixelOffset + fileRow * stride));
        uint32_t* dst = out->xrgb.data() + y * w;
        switch (h.bitCount) {
            case 1: case 2: case 4: case 8: {
                const unsigned bits = h.bitCount;
                const unsigned perByte = 8 / bits;
                const unsigned valueMask = (1u << bits) - 1;
                for (size_t x = 0; x < w; ++x) {
                    const unsigned byte = row[x / perByte];
                    // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4
                    // and x = 1 by 0; at 1 bit, x = 0 shifts by 7.
                    const unsigned shift = 8 - bits * (static_cast<unsigned>(x % perByte) + 1);
                    dst[x] = palette[(byte >> shift) & valueMask];
                }
                break;
            }
            case 16:
            case 32: {
                const size_t bytes = h.bitCount / 8;
                for (size_t x = 0; x < w; ++x) {
                    const uint8_t* p = row + x * bytes;
                    const uint32_t pixel = bytes == 2 ? static_cast<uint32_t>(p[0] | (p[1] << 8))
                                                      : static_cast<uint32_t>(p[0]) |
                                                            (static_cast<uint32_t>(p[1]) << 8) |
                                                            (static_cast<uint32_t>(p[2]) << 16) |
                                                            (static_cast<uint32_t>(p[3]) << 24);
                    dst[x] = (channels[0].Extract(pixel) << 16) |
                             (channels[1].Extract(pixel) << 8) | channels[2].Extract(pixel);
                }
                break;
            }
            default: {  // 24
                for (size_t x = 0; x < w; ++x) {
                    const uint8_t* p = row + x * 3;
                    dst[x] = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
                }
                break;
            }
        }
    }
    return true;
}

// RLE8 and RLE4. Pixels the stream never writes keep palette entry 0; runs past
// a row's end are clipped; a stream that stops early ends the picture there.
bool DecodeRle(const Bytes& in, const BmpHeader& h, Image* out) {
    const std::array<uint32_t, 256> palette = ReadPalette(in, h);
    const auto width = static_cast<size_t>(h.width);
    const auto height = static_cast<size_t>(h.height);
    out->width = static_cast<int>(h.width);
    out->height = static_cast<int>(h.height);
    // Pixels that a delta or an early line end skips keep this colour.
    out->xrgb.assign(width * height, palette[0]);
    const bool four = h.compression == kRle4;

    size_t x = 0;
    size_t y = 0;  // counted from the bottom row
    // Writes one pixel at the current position and steps right. x moves on even outside the
    // picture, where nothing is stored, so the rest of a run past the edge is dropped and does not
    // wrap onto the next row.
    auto put = [&](unsigned index) {
        if (x < width && y < height) {
            out->xrgb[(height - 1 - y) * width + x] = palette[index];
        }
        ++x;
    };
    size_t at = static_cast<size_t>(h.pixelOffset);
    const size_t end = in.size();
    // Every command starts with two bytes, a count and a value. A count of 0 makes the value an
    // escape code or the length of an absolute run.
    while (y < height && at + 2 <= end) {
        const unsigned count = in.U8(at);
        const unsigned value = in.U8(at + 1);
        at += 2;
        if (count > 0) {
            // In RLE4 the value holds two pixels that alternate, high half first: count 5 with
            // 0x12 gives 1, 2, 1, 2, 1.
            for (unsigned i = 0; i < count && x < width; ++i) {
                put(four ? ((i % 2 == 0) ? value >> 4 : value & 0x0Fu) : value);
            }
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // delta
            if (at + 2 > end) {
                break;
            }
            // The move is right and up, as y counts from the bottom row. A move above the top row
            // ends the loop.
            x += in.U8(at);
            y += in.U8(at + 1);
            at += 2;
        } else {  // absolute run of `value` pixels, padded to 16 bits
            const size_t dataBytes = four ? (value + 1) / 2 : value;
            // Five RLE4 pixels take 3 data bytes and so 4 in the file. Skipping the unpadded
            // length would put the next command one byte off.
            const size_t padded = (dataBytes + 1) / 2 * 2;
            // This loop does not stop at the row's end as the encoded run does; put() drops the
            // surplus, and `at` moves by the whole run afterwards either way.
            for (unsigned i = 0; i < value; ++i) {
                const size_t byteAt = at + (four ? i / 2 : i);
                if (byteAt >= end) {
                    break;
                }
                const unsigned byte = in.U8(byteAt);
                put(four ? ((i % 2 == 0) ? byte >> 4 : byte & 0x0Fu) : byte);
            }
            // `at` has not passed `end` here, so the subtraction does not wrap. A run that is cut
            // off keeps the pixels it had.
            if (padded > end - at) {
                break;
            }
            at += padded;
        }
    }
    return true;
}

}  // namespace

// Looks at the leading bytes alone, testing the size before each signature. A match says nothing
// about the rest of the data being valid.
ImageKind SniffImageKind(const uint8_t* data, size_t size) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (data == nullptr) {
        return ImageKind::Unknown;
    }
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
        return ImageKind::Bmp;
    }
    if (size >= 8 && std::memcmp(data, kPng, 8) == 0) {
        return ImageKind::Png;
    }
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        return ImageKind::Jpeg;
    }
    return ImageKind::Unknown;
}

const char* ImageKindName(ImageKind kind) {
    switch (kind) {
        case ImageKind::Bmp: return "BMP";
        case ImageKind::Png: return "PNG";
        case ImageKind::Jpeg: return "JPEG";
        case ImageKind::Unknown: break;
    }
    return "unknown";
}

// Checks the signature, reads the header, applies the limits and then picks a decoder by
// compression. On failure *out is left as it was.
bool DecodeBmp(const uint8_t* data, size_t size, const ImageLimits& limits, Image* out,
               std::string* why) {
    if (data == nullptr || out == nullptr || SniffImageKind(data, size) != ImageKind::Bmp) {
        return Fail(why, "not a BMP (no \"BM\" signature)");
    }
    const Bytes in(data, size);
    BmpHeader header;
    // The limits are tested after the header and before either decoder, since both allocate width
    // * height pixels at once.
    if (!ReadBmpHeader(in, &header, why) ||
        !WithinLimits(header.width, header.height, limits, "BMP", why)) {
        return false;
    }
    // Decoded into a local first, so that a failure halfway does not leave the caller with a
    // partial picture.
    Image image;
    if (header.compression == kRle8 || header.compression == kRle4) {
        DecodeRle(in, header, &image);
    } else if (!DecodeUncompressed(in, header, &image, why)) {
        return false;
    }
    *out = std::move(image);
    return true;
}

// Finds the size in a PNG or JPEG header without decoding pixels. `width` and `height` must not be
// null and are written on success alone; the caller's limits are applied separately, by
// CheckImageLimits.
bool PeekImageSize(ImageKind kind, const uint8_t* data, size_t size, int* width, int* height,
                   std::string* why) {
    if (data == nullptr) {
        return Fail(why, "no data");
    }
    const Bytes in(data, size);
    int64_t w = 0;
    int64_t h = 0;
    if (kind == ImageKind::Png) {
        // Signature, then the IHDR chunk: length, type, width, height.
        if (!in.Has(0, 24) || std::memcmp(data + 12, "IHDR", 4) != 0) {
            return Fail(why, "PNG has no IHDR header");
        }
        // The 8-byte signature, 4-byte length and 4-byte type put the width at 16, with the height
        // after it. Both are big-endian.
        w = in.Be32(16);
        h = in.Be32(20);
    } else if (kind == ImageKind::Jpeg) {
        // Starts after the two-byte start marker, then walks from segment to segment until one is
        // a frame header.
        size_t at = 2;
        bool found = false;
        while (!found) {
            if (!in.Has(at, 2)) {
                return Fail(why, "JPEG ends before its frame header");
            }
            if (in.U8(at) != 0xFF) {
                return Fail(why, "JPEG marker expected at byte " + std::to_string(at));
            }
            const unsigned marker = in.U8(at + 1);
            if (marker == 0xFF) {  // fill byte
                // Moves by one byte, not two, because the second 0xFF may itself begin the marker:
                // FF FF C0 is read again as FF C0.
                ++at;
                continue;
            }
            at += 2;
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
                continue;  // markers without a length
            }
            // End of image or start of scan: the size has to come before either, and the
            // compressed data after a scan header cannot be walked by segment lengths.
            if (marker == 0xD9 || marker == 0xDA) {
                return Fail(why, "JPEG has no frame header before its image data");
            }
            // The length includes its own two bytes, so a value below 2 cannot be right.
            if (!in.Has(at, 2) || in.Be16(at) < 2) {
                return Fail(why, "JPEG segment length is broken");
            }
            const size_t length = in.Be16(at);
            // Frame headers use C0 to CF except for three codes: C4 holds Huffman tables, C8 is
            // reserved and CC holds arithmetic coding settings.
            const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                               marker != 0xC8 && marker != 0xCC;
            if (frame) {
                // Seven bytes cover the length (2), sample precision (1), height (2) and width
                // (2). The height comes first.
                if (length < 7 || !in.Has(at, 7)) {
                    return Fail(why, "JPEG frame header is cut off");
                }
                h = in.Be16(at + 3);
                w = in.Be16(at + 5);
                found = true;
            }
            // May land past the end of the data; the Has at the top of the loop catches that.
            at += length;
        }
    } else {
        return Fail(why, "only PNG and JPEG sizes are peeked");
    }
    // PNG sides are read as unsigned 32-bit values and may exceed int, so they are tested before
    // the casts. A JPEG height of 0 is refused here as well.
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) {
        return Fail(why, std::string(ImageKindName(kind)) + " header gives a size of " +
                             std::to_string(w) + " x " + std::to_string(h));
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

// Gives callers of PeekImageSize the same limits and wording that DecodeBmp applies, with the
// kind's name in the message.
bool CheckImageLimits(ImageKind kind, int64_t width, int64_t height, const ImageLimits& limits,
                      std::string* why) {
    return WithinLimits(width, height, limits, ImageKindName(kind), why);
}

// Puts "_a" before the extension: "art/ship.bmp" becomes "art/ship_a.bmp". Just the text is worked
// on; no file is looked up.
std::string CompanionName(const std::string& path) {
#ifdef _WIN32
    const size_t slash = path.find_last_of("/\\");  // Windows paths take either
#else
    const size_t slash = path.find_last_of('/');
#endif
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.find_last_of('.');
    // A dot before the file name belongs to a directory, so "art.d/ship" becomes "art.d/ship_a"
    // and is not split at ".d".
    if (dot == std::string::npos || dot < nameStart) {
        return path + "_a";
    }
    return path.substr(0, dot) + "_a" + path.substr(dot);
}
