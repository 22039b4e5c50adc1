// Writes the seed corpora for the three fuzz targets into the folder given on the
// command line: BMPs of every form the decoder reads (written here byte by byte),
// a PNG and a JPEG written through SDL2_image, headers claiming absurd sizes,
// picture and companion pairs, command lines, and drawing parameters at their
// extremes. The seeds only need to reach the interesting code; the fuzzer
// finds the rest.
#include <SDL.h>
#include <SDL_image.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the low byte first and drops bits above the low 16, so callers may pass a wider value:
// 0x12345 goes out as 45 23.
void Put16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& out, uint32_t v) {
    Put16(out, v & 0xFFFFu);
    Put16(out, v >> 16);
}
// Overwrites four bytes already in the vector, low byte first, and never grows it, so `at + 4`
// must not pass the end.
void Set32(Bytes& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Replaces a file of the same name. A stream that failed to open stays failed through the write,
// so the single test below catches both cases and ends the program with status 1.
void Save(const std::string& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// A file that cannot be opened yields an empty vector, not an error.
Bytes Load(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A small asymmetric test picture, with the transparent magenta in one corner.
uint32_t Colour(int x, int y) {
    // The same magenta that fuzz_picture passes to MakePicture, so pictures with this corner
    // contain pixels equal to that colour.
    if (x < 2 && y < 2) return 0xFF00FFu;
    // Each channel depends on x and y in its own way, so swapped channels or a flipped axis change
    // the picture. Masking each product to 8 bits keeps it out of its neighbour and the top byte
    // zero: (3, 1) gives 111, 53 and 116, that is 0x6F3574.
    return static_cast<uint32_t>(((x * 37) & 0xFF) << 16 | ((y * 53) & 0xFF) << 8 |
                                 ((x + y) * 29 & 0xFF));
}

// MakeBmp writes these numbers straight into the header's compression field, so they must keep the
// values the BMP format gives them.
enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };

// One row of the table in PictureSeeds. The 12-byte header has no place for compression, row
// direction or palette size, so such a form must keep kRgb, bottom-up rows and a palette size of
// 0; otherwise the header and the data written after it would disagree.
struct BmpForm {
    int headerSize;  // 12 (OS/2), 40, 108 (V4) or 124 (V5)
    int bits;
    uint32_t compression;
    bool topDown;
    uint32_t masks[4];  // red, green, blue, alpha for bit fields
    int paletteSize;    // 0: the full 2^bits
};

// Palette index for (x, y) in a picture of `colours` entries.
int Index(int x, int y, int colours) { return (x + 2 * y) % colours; }

// Builds the uncompressed pixel data one row at a time. Up to 8 bits a pixel is a palette index
// from Index, above that a colour from Colour. `colours` is used as a divisor for paletted forms
// and must not be 0 there.
Bytes PixelRows(const BmpForm& form, int width, int height, int colours) {
    Bytes out;
    for (int row = 0; row < height; ++row) {
        // Bottom-up files store the lowest row first: with height 5, row 0 of the file is y = 4.
        const int y = form.topDown ? row : height - 1 - row;
        Bytes line;
        if (form.bits <= 8) {
            uint32_t acc = 0;
            int used = 0;
            for (int x = 0; x < width; ++x) {
                // The leftmost pixel ends up in the highest bits: 4-bit indices 1 and 2 make 0x12.
                // An index is below `colours`, so it fits its bits as long as the palette has at
                // most 2^bits entries. The test for exactly 8 below needs a depth that divides 8.
                acc = (acc << form.bits) | static_cast<uint32_t>(Index(x, y, colours));
                used += form.bits;
                if (used == 8) {
                    line.push_back(static_cast<uint8_t>(acc));
                    acc = 0;
                    used = 0;
                }
            }
            // Moves a part-filled last byte up so its pixels sit in the high bits. Seven 1-bit
            // pixels leave 7 bits used and are shifted by one.
            if (used > 0) line.push_back(static_cast<uint8_t>(acc << (8 - used)));
        } else {
            for (int x = 0; x < width; ++x) {
                const uint32_t c = Colour(x, y);
                const uint32_t r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
                if (form.bits == 16) {
                    // The green mask alone tells the two layouts apart; any other 16-bit form is
                    // written as 5-5-5.
                    const bool is565 = form.compression == kBitFields && form.masks[1] == 0x07E0u;
                    // The low bits of each channel are cut off to fit. Magenta becomes 0xF81F in
                    // 5-6-5 and 0x7C1F in 5-5-5.
                    Put16(line, is565 ? (r >> 3) << 11 | (g >> 2) << 5 | b >> 3
                                      : (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
                } else if (form.bits == 24) {
                    // BMP stores 24-bit pixels blue first.
                    line.push_back(static_cast<uint8_t>(b));
                    line.push_back(static_cast<uint8_t>(g));
                    line.push_back(static_cast<uint8_t>(r));
                } else if (form.compression == kBitFields) {
                    uint32_t value = 0;
                    const uint32_t parts[3] = {r, g, b};
                    for (int i = 0; i < 3; ++i) {
                        // The channel is moved up to the lowest set bit of its mask, so green 0x35
                        // under mask 0x00FF0000 becomes 0x00350000. The mask must not be 0,
                        // because the shift would then reach 32, which is undefined for a 32-bit
                        // value.
                        const uint32_t mask = form.masks[i];
                        int shift = 0;
                        while (shift < 32 && ((mask >> shift) & 1u) == 0) ++shift;
                        value |= (parts[i] << shift) & mask;
                    }
                    // Alpha is a fixed pattern, not part of the picture: a mask of 0xFF000000
                    // gives 0x80 in the top byte, and a mask of 0 adds nothing.
                    Put32(line, value | (form.masks[3] & 0x80808080u));
                } else {
                    Put32(line, c | 0x5A000000u);  // a fourth byte that must be ignored
                }
            }
        }
        while (line.size() % 4 != 0) line.push_back(0);
        // The row is now a multiple of four bytes long, as BMP requires: 7 pixels at 24 bits take
        // 21 bytes and are padded to 24.
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

// RLE rows: an encoded run, an absolute run, a delta, end of line, end of bitmap.
Bytes RleRows(int bits, int width, int height, int colours) {
    Bytes out;
    for (int row = 0; row < height; ++row) {
        const int y = height - 1 - row;
        if (row == 1) {
            // The delta itself moves up to the next line, so this row gets neither pixels nor an
            // end-of-line code.
            out.insert(out.end(), {0, 2, 1, 1});  // delta: skip right 1, up 1
            continue;
        }
        const int run = width / 2;
        const auto first = static_cast<uint8_t>(Index(0, y, colours));
        const auto second = static_cast<uint8_t>(Index(1, y, colours));
        out.push_back(static_cast<uint8_t>(run));
        // At 4 bits a run alternates between the two halves of this byte, high half first; at 8
        // bits it repeats one index. For y = 4 with 16 colours the byte is 0x89, and a run of 3
        // draws 8, 9, 8. The runs therefore do not reproduce the picture PixelRows draws.
        out.push_back(bits == 8 ? first : static_cast<uint8_t>(first << 4 | second));
        const int left = width - run;
        // After a zero byte the values 0, 1 and 2 mean end of line, end of bitmap and delta, so an
        // absolute run needs at least 3 pixels. Shorter remainders become an encoded run.
        if (left >= 3) {
            out.push_back(0);
            // The count is in pixels, not bytes, at both depths, and has to fit in one byte.
            out.push_back(static_cast<uint8_t>(left));
            Bytes absolute;
            for (int x = run; x < width; ++x) {
                const auto idx = static_cast<uint8_t>(Index(x, y, colours));
                if (bits == 8) {
                    // Parity is counted from `run`, not from x, because the absolute data starts
                    // on a fresh byte wherever the run ended.
                    absolute.push_back(idx);
                } else if ((x - run) % 2 == 0) {
                    absolute.push_back(static_cast<uint8_t>(idx << 4));
                } else {
                    absolute.back() |= idx;
                }
            }
            // Absolute data must fill whole 16-bit units; the padding byte is not part of the
            // count written above.
            if (absolute.size() % 2 != 0) absolute.push_back(0);
            out.insert(out.end(), absolute.begin(), absolute.end());
        } else if (left > 0) {
            out.push_back(static_cast<uint8_t>(left));
            out.push_back(second);
        }
        out.push_back(0);
        out.push_back(0);  // end of line
    }
    out.push_back(0);
    out.push_back(1);  // end of bitmap
    return out;
}

// Puts a file together as file header, info header, masks if they follow it, palette and pixels.
// The pixels are built early because the info header records their size.
Bytes MakeBmp(const BmpForm& form, int width, int height) {
    const bool paletted = form.bits <= 8;
    const int colours = paletted ? (form.paletteSize > 0 ? form.paletteSize : 1 << form.bits) : 0;
    // Palette entries after the 12-byte header are three bytes long; the later headers add a
    // fourth, reserved byte.
    const int entry = form.headerSize == 12 ? 3 : 4;
    Bytes palette;
    for (int i = 0; i < colours; ++i) {
        // Entry 0 falls in Colour's corner and is magenta; entry 1 is Colour(3, 1), 0x6F3574.
        // Entries are stored blue first.
        const uint32_t c = Colour(i * 3, i);
        palette.push_back(static_cast<uint8_t>(c));
        palette.push_back(static_cast<uint8_t>(c >> 8));
        palette.push_back(static_cast<uint8_t>(c >> 16));
        if (entry == 4) palette.push_back(0);
    }
    // RleRows takes no direction and always writes bottom-up, so a run-length form must leave
    // topDown false.
    const Bytes pixels = form.compression == kRle8 || form.compression == kRle4
                             ? RleRows(form.bits, width, height, colours)
                             : PixelRows(form, width, height, colours);
    Bytes info;
    Put32(info, static_cast<uint32_t>(form.headerSize));
    if (form.headerSize == 12) {
        Put16(info, static_cast<uint32_t>(width));
        Put16(info, static_cast<uint32_t>(height));
        Put16(info, 1);
        Put16(info, static_cast<uint32_t>(form.bits));
    } else {
        Put32(info, static_cast<uint32_t>(width));
        // A negative height tells the reader that the top row comes first, which has to match the
        // order PixelRows used.
        Put32(info, static_cast<uint32_t>(form.topDown ? -height : height));
        Put16(info, 1);
        Put16(info, static_cast<uint32_t>(form.bits));
        Put32(info, form.compression);
        Put32(info, static_cast<uint32_t>(pixels.size()));
        Put32(info, 2835);
        Put32(info, 2835);
        // Zero here means the full 2^bits entries, the same reading as for `colours` above.
        Put32(info, static_cast<uint32_t>(form.paletteSize));
        Put32(info, 0);
        if (form.headerSize >= 108) {
            // In the larger headers the four masks are part of the header, at bytes 40 to 55; the
            // rest is zero-filled up to the stated size.
            for (uint32_t mask : form.masks) Put32(info, mask);
            Put32(info, 0x73524742u);  // "sRGB"
            while (info.size() < static_cast<size_t>(form.headerSize)) info.push_back(0);
        } else if (form.compression == kBitFields) {
            // A 40-byte header has no room for masks, so the three colour masks follow it. The
            // size field still says 40, while `info` is now 52 bytes long and the pixel offset
            // below takes that into account.
            for (int i = 0; i < 3; ++i) Put32(info, form.masks[i]);
        }
    }
    Bytes out{'B', 'M'};
    // The 14 is the file header: two letters and three 32-bit fields. A 7 x 5 picture at 24 bits
    // has its pixels at 54 and, with 5 rows of 24 bytes, a file size of 174.
    const size_t offset = 14 + info.size() + palette.size();
    Put32(out, static_cast<uint32_t>(offset + pixels.size()));
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(offset));
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), palette.begin(), palette.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// A 54-byte header claiming width x height at 24 bits, with no pixels behind it.
Bytes ClaimingBmp(uint32_t width, uint32_t height, int bits, uint32_t compression) {
    // Starts from a complete 1 x 1 file, so whatever palette and pixel data that form has stays
    // behind the changed sizes.
    const BmpForm form{40, bits, compression, false, {}, 0};
    Bytes out = MakeBmp(form, 1, 1);
    // Width sits at 18, after the 14-byte file header and the 4-byte size field, and height
    // follows at 22. These places hold only for headers with 32-bit sizes, such as the 40-byte one
    // used here.
    Set32(out, 18, width);
    Set32(out, 22, height);
    return out;
}

// The CRC that PNG uses, worked out bit by bit without a table.
uint32_t Crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose IHDR claims width x height, its CRC correct, with no image data.
Bytes ClaimingPng(uint32_t width, uint32_t height) {
    Bytes out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // PNG numbers are stored high byte first: 100000 becomes 00 01 86 A0.
    for (uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(v >> shift));
    }
    // Bit depth 8, colour type 2 (RGB), then default compression and filtering and no interlacing.
    out.insert(out.end(), {8, 2, 0, 0, 0});
    // A chunk's CRC covers its type and data but not its length. Skipping the 8-byte signature and
    // 4-byte length leaves 4 + 13 = 17 bytes.
    const uint32_t crc = Crc32(out.data() + 12, 17);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(crc >> shift));
    out.insert(out.end(), {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82});
    return out;
}

// The same JPEG with its frame header claiming width x height.
Bytes ClaimingJpeg(Bytes jpeg, uint16_t width, uint16_t height) {
    // Looks for the first baseline (C0) or progressive (C2) frame marker after the two-byte start
    // marker. The loop bound keeps `i + 8` inside the data. If no marker is found, the copy is
    // returned unchanged.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            // Two marker bytes, two length bytes and one precision byte come first, then height
            // before width, each high byte first: 16000 is 3E 80.
            jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<uint8_t>(height);
            jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<uint8_t>(width);
            break;
        }
    }
    return jpeg;
}

// The caller owns the surface and must free it. Failure ends the program, so the result is never
// null.
SDL_Surface* TestSurface(int width, int height) {
    // This format keeps a pixel as 0x00RRGGBB in a 32-bit word, so Colour's result can be stored
    // as it is.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    if (surface == nullptr) {
        std::fprintf(stderr, "cannot make a surface: %s\n", SDL_GetError());
        std::exit(1);
    }
    for (int y = 0; y < height; ++y) {
        // The pitch is in bytes and may exceed width * 4, so the row is found through a byte
        // pointer.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                y * surface->pitch);
        for (int x = 0; x < width; ++x) row[x] = Colour(x, y);
    }
    return surface;
}

// Encodes a test picture through SDL2_image into `path` and returns the bytes.
Bytes Encoded(const std::string& path, int width, int height, bool jpeg) {
    SDL_Surface* surface = TestSurface(width, height);
    const int result =
        jpeg ? IMG_SaveJPG(surface, path.c_str(), 75) : IMG_SavePNG(surface, path.c_str());
    // Freed before the result is tested, since neither outcome needs the surface any more.
    SDL_FreeSurface(surface);
    if (result != 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), IMG_GetError());
        std::exit(1);
    }
    return Load(path);
}

// fuzz_picture's input: flags (bit 0: a companion exists), picture length, picture, companion.
Bytes Pair(const Bytes& picture, const Bytes* companion) {
    // The length has only two bytes, so a picture must stay below 65536 bytes or the target would
    // split it from its companion in the wrong place. A null companion clears the flag, whereas an
    // empty one sets it and adds no bytes.
    Bytes out{static_cast<uint8_t>(companion != nullptr ? 1 : 0),
              static_cast<uint8_t>(picture.size()), static_cast<uint8_t>(picture.size() >> 8)};
    out.insert(out.end(), picture.begin(), picture.end());
    if (companion != nullptr) out.insert(out.end(), companion->begin(), companion->end());
    return out;
}

void PictureSeeds(const std::string& dir, const std::string& scratch) {
    // Rows 2 (8-bit) and 8 (24-bit) are picked by index further down, so a new row belongs at the
    // end.
    const BmpForm forms[] = {
        {40, 1, kRgb, false, {}, 0},
        {40, 4, kRgb, false, {}, 0},
        {40, 8, kRgb, false, {}, 0},
        {40, 8, kRgb, true, {}, 5},
        {40, 8, kRle8, false, {}, 0},
        {40, 4, kRle4, false, {}, 0},
        {40, 16, kRgb, false, {}, 0},
        {40, 16, kBitFields, false, {0xF800u, 0x07E0u, 0x001Fu, 0}, 0},
        {40, 24, kRgb, false, {}, 0},
        {40, 24, kRgb, true, {}, 0},
        {40, 32, kRgb, false, {}, 0},
        {40, 32, kBitFields, true, {0x0000FF00u, 0x00FF0000u, 0xFF000000u, 0}, 0},
        {12, 24, kRgb, false, {}, 0},
        {12, 8, kRgb, false, {}, 0},
        {108, 32, kBitFields, false, {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}, 0},
        {124, 24, kRgb, false, {}, 0},
    };
    int n = 0;
    for (const BmpForm& form : forms) {
        char name[64];
        // The running number keeps names apart, because several forms share depth and compression.
        std::snprintf(name, sizeof name, "/bmp-%02d-%dbit-c%u", n++, form.bits, form.compression);
        // An odd width leaves part-filled bytes and row padding at most depths, and unequal sides
        // expose swapped width and height.
        Save(dir + name, Pair(MakeBmp(form, 7, 5), nullptr));
    }
    const Bytes picture = MakeBmp(forms[8], 7, 5);
    const Bytes opacity = MakeBmp(forms[2], 7, 5);
    // 5 x 7 has the same 35 pixels as 7 x 5, so comparing pixel counts alone would not notice the
    // mismatch.
    const Bytes wrongSize = MakeBmp(forms[2], 5, 7);
    Bytes corrupt = opacity;
    // Cuts the file inside the info header, just before the compression field.
    corrupt.resize(30);
    Save(dir + "/pair-matching", Pair(picture, &opacity));
    Save(dir + "/pair-wrong-size", Pair(picture, &wrongSize));
    Save(dir + "/pair-corrupt", Pair(picture, &corrupt));
    const Bytes empty;
    Save(dir + "/pair-empty-companion", Pair(picture, &empty));
    Save(dir + "/bmp-1x1", Pair(MakeBmp(forms[8], 1, 1), nullptr));
    Save(dir + "/bmp-claims-20000", Pair(ClaimingBmp(20000, 20000, 24, kRgb), nullptr));
    Save(dir + "/bmp-claims-100000", Pair(ClaimingBmp(100000, 100000, 24, kRgb), nullptr));
    Save(dir + "/bmp-rle4-claims-tall", Pair(ClaimingBmp(100663425, 64, 4, kRle4), nullptr));
    // Read as a signed number this is the lowest 32-bit value, whose negation does not fit in 32
    // bits.
    Save(dir + "/bmp-negative-height", Pair(ClaimingBmp(16, 0x80000000u, 24, kRgb), nullptr));

    const Bytes png = Encoded(scratch + "/seed.png", 7, 5, false);
    const Bytes jpeg = Encoded(scratch + "/seed.jpg", 8, 8, true);
    Save(dir + "/png", Pair(png, nullptr));
    Save(dir + "/jpeg", Pair(jpeg, nullptr));
    Save(dir + "/png-with-bmp-companion", Pair(png, &opacity));
    // The sizes differ here too: 8 x 8 against 7 x 5.
    Save(dir + "/jpeg-with-png-companion", Pair(jpeg, &png));
    Save(dir + "/png-claims-100000", Pair(ClaimingPng(100000, 100000), nullptr));
    // 16384 equals the maxSide of FuzzLimits, but 16384 x 16384 is 268435456 pixels, far above its
    // maxPixels of 4194304. The 16000 seed below likewise exceeds only the pixel count.
    Save(dir + "/png-claims-16384", Pair(ClaimingPng(16384, 16384), nullptr));
    Save(dir + "/jpeg-claims-16000", Pair(ClaimingJpeg(jpeg, 16000, 16000), nullptr));
    Save(dir + "/not-a-picture", Pair(Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, nullptr));
    Bytes truncated = picture;
    truncated.resize(40);
    Save(dir + "/bmp-truncated", Pair(truncated, nullptr));
}

void SettingsSeeds(const std::string& dir) {
    // Reference in fuzz_settings reads up to seven numbers and stops at the first it cannot read.
    // "0x10 1 2" yields 0 and then stops at the "x", so the 1 and 2 are not reached; the last line
    // has three numbers too many.
    const char* lines[] = {
        "",
        "0.8",
        "0.4 127 127 127 0.01 1 1",
        "0.4 127 127 127 0.01 1 0.5",
        "1 300 -1 256 0.01 400 0",
        "1e300 -1e300 1e-320 4e-324 1e400 -1e400 2147483648",
        "-2147483648.9 -2147483649 2147483647.9 0 0 0 0",
        "0x10 1 2",
        "inf nan infinity",
        " \t\n.5 +.5e+3 -7. 1.e5 5e 5e+ 0",
        "garbage 1 2 3",
        "1,5 2 3",
        "- + . -. +e5",
        "00000000000000000000000000000000000001 0.000000000000000000000000000000000001",
        "1 2 3 4 5 6 7 8 9 10",
    };
    int n = 0;
    for (const char* line : lines) {
        char name[32];
        std::snprintf(name, sizeof name, "/line-%02d", n++);
        Save(dir + name, Bytes(line, line + std::strlen(line)));
    }
    // The literals are split after each "\0" because a digit right behind it would be taken as
    // part of an octal escape.
    const char args[] =
        "0.5\0"
        "100\0"
        "\0"
        "1e5";
    // strlen would stop at the first NUL, so the size comes from the array, less the final
    // terminator: 12 bytes that split into "0.5", "100", "" and "1e5".
    Save(dir + "/arguments", Bytes(args, args + sizeof args - 1));
}

// DrawSeeds writes the fields out one by one, so the layout of this struct does not matter.
// Storing a side minus one lets a byte cover 1 to 256 and rules out empty sides.
struct DrawCase {
    double scale, angle, cx, cy;
    uint8_t format, flags, width, height;  // width and height are side - 1
    uint16_t fbWidth, fbHeight;            // side - 1
    int32_t box[4];
};

void DrawSeeds(const std::string& dir) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const DrawCase cases[] = {
        {0.4, 0.0, 320, 240, 0, 1, 63, 63, 639, 479, {0, 0, 640, 480}},
        {1.0, 0.5235987755982988, 320, 240, 1, 1, 63, 31, 639, 479, {10, 10, 20, 20}},
        {-1.0, 1.5707963267948966, 32, 24, 2, 1, 15, 9, 63, 47, {-5, -5, 5, 5}},
        {0.0, 0.0, 10, 10, 0, 1, 7, 7, 31, 31, {0, 0, 0, 0}},
        {2.5, -0.3, 10.5, 7.25, 0, 3, 4, 6, 40, 30, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
        {1e300, 1.0, 5, 5, 0, 1, 3, 3, 15, 15, {3, 3, 2, 2}},
        {1e-300, 1.0, 5.5, 5.5, 1, 1, 0, 0, 15, 15, {0, 0, 1, 1}},
        {4.9e-324, 0.0, 0, 0, 0, 1, 0, 0, 3, 3, {0, 0, 4, 4}},
        {1.0, 1e20, 8, 8, 0, 0, 15, 15, 15, 15, {0, 0, 16, 16}},
        {1.0, 0.0, 1e18, -1e18, 0, 1, 15, 15, 15, 15, {0, 0, 16, 16}},
        {nan, 0.0, 8, 8, 0, 1, 15, 15, 15, 15, {0, 0, 16, 16}},
        {1.0, nan, 8, 8, 0, 1, 15, 15, 15, 15, {0, 0, 16, 16}},
        {inf, 0.0, 8, 8, 0, 1, 15, 15, 15, 15, {0, 0, 16, 16}},
        {-inf, 0.0, 8, 8, 1, 1, 15, 15, 15, 15, {0, 0, 16, 16}},
        {1.0, inf, 8, 8, 2, 1, 15, 15, 15, 15, {0, 0, 16, 16}},
        {3.0, 0.7, 8, 8, 0, 5, 15, 15, 63, 63, {0, 0, 16, 16}},
        {3.0, 0.7, 8, 8, 1, 13, 15, 15, 63, 63, {0, 0, 16, 16}},
        {100.0, 3.0, 320, 240, 0, 1, 63, 63, 639, 479, {0, 0, 640, 480}},
    };
    int n = 0;
    for (const DrawCase& c : cases) {
        Bytes out;
        for (double d : {c.scale, c.angle, c.cx, c.cy}) {
            uint64_t bits;
            // Copying the bits keeps NaN, infinities and denormals exact. They go out low byte
            // first, so 1.0 ends in F0 3F.
            std::memcpy(&bits, &d, sizeof bits);
            Put32(out, static_cast<uint32_t>(bits));
            Put32(out, static_cast<uint32_t>(bits >> 32));
        }
        // Compares the stored values, which are one less than the sides: 639 x 479 sets the bit,
        // 63 x 63 does not.
        const uint8_t large = c.fbWidth >= 128 || c.fbHeight >= 96 ? 16 : 0;
        out.insert(out.end(), {c.format, static_cast<uint8_t>(c.flags | large), c.width, c.height});
        Put16(out, c.fbWidth);
        Put16(out, c.fbHeight);
        // `n` is raised only when the name is made, so the padding follows the file's number:
        // draw-17 gets 1.
        out.push_back(static_cast<uint8_t>(n % 16));  // row padding
        for (int32_t v : c.box) Put32(out, static_cast<uint32_t>(v));
        Put32(out, 0x7F7F7Fu);  // background
        const int width = c.width + 1;
        const int height = c.height + 1;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint32_t colour = Colour(x, y);
                // Pixels go out as three bytes, red first, unlike the BMP data above.
                out.push_back(static_cast<uint8_t>(colour >> 16));
                out.push_back(static_cast<uint8_t>(colour >> 8));
                out.push_back(static_cast<uint8_t>(colour));
            }
        }
        char name[32];
        std::snprintf(name, sizeof name, "/draw-%02d", n++);
        Save(dir + name, out);
    }
}

// Frame scripts for the damage tracking, in the reader's layout
// (tests/support/damage_script.cpp): the spinner's pass (clear, background over
// all, the picture turning) at both formats and sizes, with a reload, an expose
// and a rebuild between frames, and the picture standing still at the end.
void DamageSeeds(const std::string& dir) {
    int n = 0;
    for (uint8_t format : {0, 1}) {
        for (bool full : {false, true}) {
            Bytes out;
            const auto between = [&](int value, int lo) {  // a value read by Between(lo, ...)
                // Written high byte first, unlike Put16. The value must not be below `lo`: 320
                // with a low end of -8 becomes 328, stored as 01 48.
                const int raw = value - lo;
                out.push_back(static_cast<uint8_t>(raw >> 8));
                out.push_back(static_cast<uint8_t>(raw));
            };
            const int width = full ? 640 : 64;
            const int height = full ? 480 : 48;
            out.push_back(format);
            // The sizes follow only when this byte is 0; with 255 they are left out.
            out.push_back(full ? 255 : 0);
            if (!full) {
                between(width, 1);
                between(height, 1);
            }
            for (int picture = 0; picture < 2; ++picture) {
                between(6, 1);
                between(4, 1);
                // 24 is the 6 x 4 just written, so the two must change together.
                for (int i = 0; i < 24; ++i) out.push_back(static_cast<uint8_t>(i * 11 + 1));
                out.push_back(picture == 0 ? 1 : 0);  // the second has an opacity plane
                if (picture == 1)
                    for (int i = 0; i < 24; ++i) out.push_back(static_cast<uint8_t>(i * 29));
            }
            const auto box = [&](int x1, int y1, int x2, int y2) {
                between(x1, -8);
                between(y1, -8);
                between(x2, -8);
                between(y2, -8);
            };
            for (int frame = 0; frame < 16; ++frame) {
                out.push_back(0);  // a frame
                // Has to equal the number of operations written below, or the bytes after them
                // would be read as something else.
                out.push_back(3);  // of three operations
                out.push_back(0);  // clear
                // Each operation carries a full box of eight bytes, even when its values are all
                // zero.
                box(0, 0, 0, 0);
                out.push_back(1);  // the background over all
                box(0, 0, 0, 0);
                out.push_back(3);  // grey
                out.push_back(4);  // the picture at the centre
                box(width / 2, height / 2, 0, 0);
                out.push_back(0);                                          // handle 0
                out.push_back(static_cast<uint8_t>(frame % 2 == 0 ? 6 : 4));  // scale 3 or 1.5
                out.push_back(static_cast<uint8_t>(frame < 12 ? frame : 12));  // still at the end
                out.push_back(1);  // keyed
                // These extra steps come after the frame's three operations, so their codes stand
                // at the same level as the 0 that starts a frame.
                if (frame == 4) {  // picture 0 reloaded at 3 x 3
                    out.push_back(7);
                    out.push_back(0);
                    between(3, 1);
                    between(3, 1);
                    for (int i = 0; i < 9; ++i) out.push_back(static_cast<uint8_t>(i * 23 + 2));
                    out.push_back(1);
                }
                if (frame == 7) out.insert(out.end(), {8, 0x11});  // an expose
                if (frame == 10) out.push_back(9);                 // a rebuild
            }
            char name[32];
            std::snprintf(name, sizeof name, "/damage-%02d", n++);
            Save(dir + name, out);
        }
    }
}

// An existing folder is fine, so the program can be run again over its own output. Missing parents
// are not created.
void MakeDir(const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    MakeDir(root);
    // The root has to exist before these, and these before the seeds, since Save creates no
    // folders. "scratch" takes the encoded PNG and JPEG files, keeping them out of the corpora.
    for (const char* target :
         {"fuzz_picture", "fuzz_settings", "fuzz_draw", "fuzz_damage", "scratch"}) {
        MakeDir(root + "/" + target);
    }
    PictureSeeds(root + "/fuzz_picture", root + "/scratch");
    SettingsSeeds(root + "/fuzz_settings");
    DrawSeeds(root + "/fuzz_draw");
    DamageSeeds(root + "/fuzz_damage");
    // Releases whatever image libraries SDL2_image loaded while encoding.
    IMG_Quit();
    return 0;
}
