// The BMP decoder, signature sniffing, PNG/JPEG header peeking and companion
// names, on small generated fixtures and on the BMP Suite images read in place.
#include "image_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// --- A BMP writer for fixtures ---------------------------------------------

struct BmpSpec {
    // The tables below fill this struct by position, so the order of the fields matters; a new
    // field belongs at the end.
    uint32_t headerSize = 40;  // 12 (OS/2 core), 40, 52, 56, 108 or 124
    int32_t width = 0;
    int32_t height = 0;  // negative for top-down rows
    uint16_t planes = 1;
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    std::vector<uint32_t> palette;  // 0x00RRGGBB
    std::vector<uint32_t> masks;    // red, green, blue: inside a V2+ header, else after it
    // Written out unchanged, row padding included. Nothing compares the length with width and
    // height, which lets a case supply too few bytes on purpose.
    std::vector<uint8_t> pixels;    // as stored in the file
};

// Low byte first, as BMP stores its numbers. Bits above the sixteenth are dropped by the casts.
void Put16(std::vector<uint8_t>* out, uint32_t value) {
    out->push_back(static_cast<uint8_t>(value));
    out->push_back(static_cast<uint8_t>(value >> 8));
}
// Negative sizes arrive here converted to unsigned, so a height of -2 is stored as FE FF FF FF.
void Put32(std::vector<uint8_t>* out, uint32_t value) {
    Put16(out, value & 0xFFFFu);
    Put16(out, value >> 16);
}

// The info header, masks and palette are built first, because the file header in front of them has
// to state where the pixels begin. Values are not checked, so a malformed spec becomes a malformed
// file.
std::vector<uint8_t> BuildBmp(const BmpSpec& spec) {
    std::vector<uint8_t> info;
    Put32(&info, spec.headerSize);
    // The OS/2 core header has 16-bit sizes and ends after the bit count; it has no fields for
    // compression, masks or palette length.
    if (spec.headerSize == 12) {
        Put16(&info, static_cast<uint32_t>(spec.width));
        Put16(&info, static_cast<uint32_t>(spec.height));
        Put16(&info, spec.planes);
        Put16(&info, spec.bitCount);
    } else {
        Put32(&info, static_cast<uint32_t>(spec.width));
        Put32(&info, static_cast<uint32_t>(spec.height));
        Put16(&info, spec.planes);
        Put16(&info, spec.bitCount);
        Put32(&info, spec.compression);
        Put32(&info, static_cast<uint32_t>(spec.pixels.size()));
        Put32(&info, 2835);
        Put32(&info, 2835);
        // The real number of entries, so an 8-bit image may declare just four colours and still
        // contain an index beyond them.
        Put32(&info, static_cast<uint32_t>(spec.palette.size()));
        Put32(&info, 0);
        // Directly after the first 40 bytes is the right place in both layouts: the larger headers
        // keep their masks there as fields, and a 40-byte header is followed by them.
        for (uint32_t mask : spec.masks) {
            Put32(&info, mask);
        }
        // Only ever pads: a V5 header grows from 52 bytes to 124. Resizing without the check would
        // cut the masks off behind a 40-byte header.
        if (info.size() < spec.headerSize) {
            info.resize(spec.headerSize, 0);
        }
    }
    // Entries are stored blue, green, red. The fourth byte exists in every form except the core
    // header's palette, whose entries are three bytes long.
    for (uint32_t colour : spec.palette) {
        info.push_back(static_cast<uint8_t>(colour));
        info.push_back(static_cast<uint8_t>(colour >> 8));
        info.push_back(static_cast<uint8_t>(colour >> 16));
        if (spec.headerSize != 12) {
            info.push_back(0);
        }
    }
    std::vector<uint8_t> file = {'B', 'M'};
    // The file header takes 14 bytes, so a plain 24-bit file has its pixels at 14 + 40 = 54.
    const auto offset = static_cast<uint32_t>(14 + info.size());
    Put32(&file, offset + static_cast<uint32_t>(spec.pixels.size()));
    Put32(&file, 0);
    Put32(&file, offset);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), spec.pixels.begin(), spec.pixels.end());
    return file;
}

// A file that cannot be opened gives an empty vector rather than an exception, so the failure
// surfaces in the decoding step.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Decode(const std::vector<uint8_t>& bytes, Image* image, std::string* why,
            const ImageLimits& limits = ImageLimits{}) {
    return DecodeBmp(bytes.data(), bytes.size(), limits, image, why);
}

// --- Every BMP form, pixel by pixel -------------------------------------------

constexpr uint32_t kP0 = 0x101010;  // palette entry 0, what RLE leaves unwritten
// Pure red, green and blue, so a swap of channels changes every one of these entries.
constexpr uint32_t kP1 = 0xFF0000;
constexpr uint32_t kP2 = 0x00FF00;
constexpr uint32_t kP3 = 0x0000FF;

// Entry 15 is 0xE1D2C3, so no channel overflows into its neighbour. From entry 1 on, the three
// channels of an entry differ, which exposes a wrong channel order.
std::vector<uint32_t> SixteenColours() {
    std::vector<uint32_t> palette;
    for (uint32_t i = 0; i < 16; ++i) {
        palette.push_back(i * 0x0F0E0Du);
    }
    return palette;
}

struct FormCase {
    const char* name;
    BmpSpec spec;
    // The size is given apart from the spec because the two can differ: a top-down spec has height
    // -2, while the decoded image has height 2.
    int width;
    int height;
    std::vector<uint32_t> expected;  // top row first
};

std::vector<FormCase> FormCases() {
    std::vector<FormCase> cases;
    const std::vector<uint32_t> sixteen = SixteenColours();
    // Rows are stored bottom-up unless the height is negative; each is padded to 4 bytes.
    cases.push_back({"1 bpp",
                     {40, 3, 2, 1, 1, 0, {0x112233, 0xAABBCC}, {}, {0x60, 0, 0, 0, 0xA0, 0, 0, 0}},
                     3, 2,
                     {0xAABBCC, 0x112233, 0xAABBCC, 0x112233, 0xAABBCC, 0xAABBCC}});
    // The high half of a byte is the left pixel. The bottom row 0x45 0xF0 holds indexes 4, 5 and
    // 15, and the last half byte is padding.
    cases.push_back({"4 bpp",
                     {40, 3, 2, 1, 4, 0, sixteen, {}, {0x45, 0xF0, 0, 0, 0x12, 0x30, 0, 0}},
                     3, 2,
                     {sixteen[1], sixteen[2], sixteen[3], sixteen[4], sixteen[5], sixteen[15]}});
    // Index 200 lies beyond the four-colour palette: it reads as black.
    cases.push_back({"8 bpp, index beyond the palette",
                     {40, 3, 2, 1, 8, 0, {kP0, kP1, kP2, kP3}, {}, {3, 200, 1, 0, 0, 1, 2, 0}},
                     3, 2,
                     {kP0, kP1, kP2, kP3, 0x000000, kP1}});
    cases.push_back({"8 bpp, OS/2 core header",
                     {12, 2, 2, 1, 8, 0, {kP0, kP1, kP2, kP3}, {}, {3, 2, 0, 0, 1, 0, 0, 0}},
                     2, 2,
                     {kP1, kP0, kP3, kP2}});
    // The header is filled up with zeros to 108 bytes and the palette follows it, so a decoder
    // that assumed 40 bytes would read zeros as colours.
    cases.push_back({"8 bpp, V4 header",
                     {108, 2, 2, 1, 8, 0, {kP0, kP1, kP2, kP3}, {}, {3, 2, 0, 0, 1, 0, 0, 0}},
                     2, 2,
                     {kP1, kP0, kP3, kP2}});
    // Row 0 (bottom): a run, an absolute run; row 1 skipped by a delta; row 2 a run from x = 2.
    cases.push_back({"RLE8 with delta",
                     {40, 5, 3, 1, 8, 1, {kP0, kP1, kP2, kP3}, {},
                      {2, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 2, 1, 3, 2, 0, 1}},
                     5, 3,
                     {kP0, kP0, kP2, kP2, kP2,
                      kP0, kP0, kP0, kP0, kP0,
                      kP1, kP1, kP2, kP3, kP1}});
    // A run repeats its two indexes in turn: 5, 0x12 gives 1 2 1 2 1. After the line end 0, 0
    // comes an absolute run of three, 0x34 0x50, giving 3 4 5; its two bytes need no padding. Then
    // 2, 0x67 gives 6 7, and 0, 1 ends the image.
    cases.push_back({"RLE4",
                     {40, 5, 2, 1, 4, 2, sixteen, {},
                      {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 2, 0x67, 0, 1}},
                     5, 2,
                     {sixteen[3], sixteen[4], sixteen[5], sixteen[6], sixteen[7],
                      sixteen[1], sixteen[2], sixteen[1], sixteen[2], sixteen[1]}});
    // 5 bits widen with rounding: 16 of 31 is 132.
    cases.push_back({"16 bpp 5-5-5",
                     {40, 2, 2, 1, 16, 0, {}, {}, {0x1F, 0x00, 0x10, 0x42, 0x00, 0x7C, 0xE0, 0x03}},
                     2, 2,
                     {0xFF0000, 0x00FF00, 0x0000FF, 0x848484}});
    // Green has 6 bits here. The pixel 0x0400 holds green 32 of 63, and 32 * 255 / 63 = 129.5
    // rounds up to 130, or 0x82.
    cases.push_back({"16 bpp 5-6-5 bit fields",
                     {40, 2, 2, 1, 16, 3, {}, {0xF800, 0x07E0, 0x001F},
                      {0x1F, 0x00, 0x00, 0x04, 0x00, 0xF8, 0xE0, 0x07}},
                     2, 2,
                     {0xFF0000, 0x00FF00, 0x0000FF, 0x008200}});
    // The same three masks now lie inside the header, so none follow it, and the pixels start at
    // 14 + 124 = 138.
    cases.push_back({"16 bpp 5-6-5, V5 header",
                     {124, 2, 1, 1, 16, 3, {}, {0xF800, 0x07E0, 0x001F}, {0x00, 0xF8, 0x1F, 0x00}},
                     2, 1,
                     {0xFF0000, 0x0000FF}});
    // Each pixel is stored blue, green, red, so the bytes 1, 2, 3 become 0x030201. Two pixels take
    // 6 bytes and two zeros fill the row to 8. The first stored row is the bottom one and comes
    // last in the result.
    cases.push_back({"24 bpp",
                     {40, 2, 2, 1, 24, 0, {}, {},
                      {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}},
                     2, 2,
                     {0x090807, 0x0C0B0A, 0x030201, 0x060504}});
    // The same bytes as the case before, but with the negative height the first stored row is the
    // top one.
    cases.push_back({"24 bpp top-down",
                     {40, 2, -2, 1, 24, 0, {}, {},
                      {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}},
                     2, 2,
                     {0x030201, 0x060504, 0x090807, 0x0C0B0A}});
    // The fourth byte varies (0, 255, 128, 1) and is ignored: every pixel stays opaque.
    cases.push_back({"32 bpp, varying fourth byte",
                     {40, 2, 2, 1, 32, 0, {}, {},
                      {7, 8, 9, 128, 10, 11, 12, 1, 1, 2, 3, 0, 4, 5, 6, 255}},
                     2, 2,
                     {0x030201, 0x060504, 0x090807, 0x0C0B0A}});
    // The bytes read as 0x44332211. The red mask picks the lowest byte, 0x11, so red and blue are
    // the other way round from the usual order. 0x44 lies outside all masks and is ignored.
    cases.push_back({"32 bpp bit fields, blue-green-red order",
                     {40, 1, 1, 1, 32, 3, {}, {0x000000FF, 0x0000FF00, 0x00FF0000},
                      {0x11, 0x22, 0x33, 0x44}},
                     1, 1,
                     {0x112233}});
    return cases;
}

TEST(DecodeBmp, EveryFormPixelByPixel) {
    for (const FormCase& c : FormCases()) {
        SCOPED_TRACE(c.name);
        Image image;
        std::string why;
        ASSERT_TRUE(Decode(BuildBmp(c.spec), &image, &why)) << why;
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        // The sizes are asserted, not just expected, because the loop below indexes both vectors
        // up to the expected length.
        ASSERT_EQ(image.xrgb.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(image.xrgb[i], c.expected[i]) << "pixel " << i;
        }
    }
}

// Every prefix of every fixture either decodes to a whole image or is refused;
// the sanitizer run turns any read past the prefix into a failure.
TEST(DecodeBmp, EveryTruncationDecodesOrIsRefused) {
    for (const FormCase& c : FormCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> whole = BuildBmp(c.spec);
        for (size_t size = 0; size < whole.size(); ++size) {
            // A separate vector of exactly this length, not a smaller size passed with the whole
            // buffer: only then does a read past the prefix leave the allocated memory.
            const std::vector<uint8_t> prefix(whole.begin(),
                                              whole.begin() + static_cast<std::ptrdiff_t>(size));
            Image image;
            std::string why;
            if (Decode(prefix, &image, &why)) {
                EXPECT_EQ(image.xrgb.size(), static_cast<size_t>(image.width) *
                                                 static_cast<size_t>(image.height));
            } else {
                // A refusal always has to come with a reason, whichever byte the file was cut at.
                EXPECT_FALSE(why.empty());
            }
        }
    }
}

// --- Refusals -------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    BmpSpec spec;
    // Only a part of the message, so its wording can change as long as this word stays.
    const char* reasonPart;
};

// "limit" and "needs" reasons come from checks on the header alone, made before the
// image is allocated.
TEST(DecodeBmp, RefusesMalformedHeaders) {
    // One 24-bit pixel and its padding byte: all the pixel data a 1 x 1 image needs, so those
    // cases fail on the header and not on missing data.
    const std::vector<uint8_t> row24 = {1, 2, 3, 0};
    // Each case is meant to reach one particular check. 64 x 64 at 24 bits needs 12288 bytes and
    // gets 6144. 17000 x 1 has all its 51000 bytes, so only the limit on a side can refuse it.
    // 8192 x 8192 keeps both sides under that limit but has 67108864 pixels in all. The split mask
    // 0xF00F has two separate groups of bits.
    const std::vector<RefusalCase> cases = {
        {"unknown header size", {200, 1, 1, 1, 24, 0, {}, {}, row24}, "header"},
        {"two planes", {40, 1, 1, 2, 24, 0, {}, {}, row24}, "planes"},
        {"64 bits per pixel", {40, 1, 1, 1, 64, 0, {}, {}, std::vector<uint8_t>(8)},
         "bits per pixel"},
        {"embedded JPEG", {40, 1, 1, 1, 24, 4, {}, {}, row24}, "compression"},
        {"RLE8 at 24 bits", {40, 1, 1, 1, 24, 1, {}, {}, row24}, "RLE8"},
        {"top-down RLE", {40, 1, -1, 1, 8, 1, {0}, {}, {1, 0, 0, 1}}, "top-down"},
        {"bit fields at 24 bits", {40, 1, 1, 1, 24, 3, {}, {0xFF0000, 0xFF00, 0xFF}, row24},
         "bit fields"},
        {"split mask", {40, 1, 1, 1, 16, 3, {}, {0xF00F, 0x0FF0, 0}, row24}, "mask"},
        {"zero width", {40, 0, 1, 1, 24, 0, {}, {}, row24}, "empty"},
        {"negative width", {40, -5, 1, 1, 24, 0, {}, {}, row24}, "empty"},
        {"zero height", {40, 1, 0, 1, 24, 0, {}, {}, row24}, "empty"},
        {"truncated pixels", {40, 64, 64, 1, 24, 0, {}, {}, std::vector<uint8_t>(64 * 192 / 2)},
         "needs"},
        {"100000 x 100000", {40, 100000, 100000, 1, 24, 0, {}, {}, row24}, "limit"},
        {"100000 x 100000 RLE8", {40, 100000, 100000, 1, 8, 1, {0}, {}, {0, 1}}, "limit"},
        {"17000 x 1", {40, 17000, 1, 1, 24, 0, {}, {}, std::vector<uint8_t>(51000)}, "limit"},
        {"8192 x 8192, beyond the pixel total", {40, 8192, 8192, 1, 8, 1, {0}, {}, {0, 1}},
         "limit"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        // A marker value: a failed decode must leave the caller's image as it was, and this shows
        // whether it did.
        image.width = 7;
        std::string why;
        EXPECT_FALSE(Decode(BuildBmp(c.spec), &image, &why));
        EXPECT_NE(why.find(c.reasonPart), std::string::npos) << why;
        EXPECT_EQ(image.width, 7) << "output touched on failure";
    }
}

TEST(DecodeBmp, RefusalNamesTheClaimedSizeAndTheLimit) {
    Image image;
    std::string why;
    // Four bytes of data for a claimed 100000 x 100000 image. The message must name the claimed
    // size and the limit for a side, which shows that the size was judged before the data.
    const BmpSpec huge = {40, 100000, 100000, 1, 24, 0, {}, {}, {0, 0, 0, 0}};
    ASSERT_FALSE(Decode(BuildBmp(huge), &image, &why));
    EXPECT_NE(why.find("100000 x 100000"), std::string::npos) << why;
    EXPECT_NE(why.find("16384"), std::string::npos) << why;
}

TEST(DecodeBmp, PixelOffsetPastTheEndIsRefused) {
    std::vector<uint8_t> bytes = BuildBmp({40, 1, 1, 1, 24, 0, {}, {}, {1, 2, 3, 0}});
    // Byte 10 is the lowest byte of the offset field, after the signature, file size and reserved
    // bytes. The offset goes from 54 to 240.
    bytes[10] = 0xF0;  // pixel data offset far past the 58-byte file
    Image image;
    std::string why;
    EXPECT_FALSE(Decode(bytes, &image, &why));
}

// --- The BMP Suite ----------------------------------------------------------------

const std::string kSuite = BMPSUITE_DIR;

// How a suite image is compared with g/rgb24.bmp.
enum class Match {
    Pixels,       // every pixel's channels within the tolerance
    BlockColour,  // dithered palettes: mean error of 8 x 8 block colours
    BlockLuma,    // grey or two-colour palettes: mean error of 8 x 8 block brightness,
                  // stretched to the full range
};

// 24- and 32-bit forms and rgb24pal: the same bytes, so exactly equal.
constexpr int kExact = 0;
// 5 bits per channel widened to 8: at most half a step of 255/31 off.
constexpr int kFiveBitStep = 4;
// Dithered palettes, mean block error (measured: 8-bit 1.0, 4-bit 4.8, grey 0.5,
// 1-bit 4.0). A flipped or channel-swapped image scores about 28 to 41.
constexpr double kPal8Block = 3;
// Each block limit lies between the value measured for a right image and the score of a wrong one:
// here 4.8 measured, 8 allowed, and 28 or more for a flipped or swapped picture.
constexpr double kPal4Block = 8;
constexpr double kGreyBlock = 3;
constexpr double kOneBitBlock = 8;
// pal8w124 and pal8w125 are drawn at their own size, so the lettering falls on other
// pixels than in the resampled reference (measured 8.3 and 5.6).
constexpr double kOtherSizeBlock = 12;

struct SuiteCase {
    const char* file;
    Match match;
    // For Pixels this is the largest allowed difference of any single channel; for the block
    // matches it is a mean over all blocks. Both are on the scale 0 to 255.
    double tolerance;
};

// Every file in g/; each matches. pal8nonsquare and pal8w124/125/126 are drawn at
// another size; the reference is resampled (nearest neighbour) to theirs.
const SuiteCase kGoodFiles[] = {
    {"pal1.bmp", Match::BlockLuma, kOneBitBlock},
    {"pal1bg.bmp", Match::BlockLuma, kOneBitBlock},
    {"pal1wb.bmp", Match::BlockLuma, kOneBitBlock},
    {"pal4.bmp", Match::BlockColour, kPal4Block},
    {"pal4gs.bmp", Match::BlockLuma, kGreyBlock},
    {"pal4rle.bmp", Match::BlockColour, kPal4Block},
    {"pal8-0.bmp", Match::BlockColour, kPal8Block},
    {"pal8.bmp", Match::BlockColour, kPal8Block},
    {"pal8gs.bmp", Match::BlockLuma, kGreyBlock},
    {"pal8nonsquare.bmp", Match::BlockColour, kPal8Block},
    {"pal8os2.bmp", Match::BlockColour, kPal8Block},
    {"pal8rle.bmp", Match::BlockColour, kPal8Block},
    {"pal8topdown.bmp", Match::BlockColour, kPal8Block},
    {"pal8v4.bmp", Match::BlockColour, kPal8Block},
    {"pal8v5.bmp", Match::BlockColour, kPal8Block},
    {"pal8w124.bmp", Match::BlockColour, kOtherSizeBlock},
    {"pal8w125.bmp", Match::BlockColour, kOtherSizeBlock},
    {"pal8w126.bmp", Match::BlockColour, kOtherSizeBlock},
    {"rgb16-565.bmp", Match::Pixels, kFiveBitStep},
    {"rgb16-565pal.bmp", Match::Pixels, kFiveBitStep},
    {"rgb16.bmp", Match::Pixels, kFiveBitStep},
    {"rgb16bfdef.bmp", Match::Pixels, kFiveBitStep},
    {"rgb24.bmp", Match::Pixels, kExact},
    {"rgb24pal.bmp", Match::Pixels, kExact},
    {"rgb32.bmp", Match::Pixels, kExact},
    {"rgb32bf.bmp", Match::Pixels, kExact},
    {"rgb32bfdef.bmp", Match::Pixels, kExact},
};

// The shift is 16 for red, 8 for green and 0 for blue. The result is signed, so callers can
// subtract two channels and take the absolute value.
int Channel(uint32_t xrgb, int shift) {
    return static_cast<int>((xrgb >> shift) & 0xFFu);
}

// Pixels are appended row by row, left to right, which is the layout the rest of the code indexes.
Image Resample(const Image& image, int width, int height) {
    if (image.width == width && image.height == height) {
        return image;
    }
    Image out;
    out.width = width;
    out.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rounding down keeps the source inside the image: shrinking 127 columns to 124, the
            // last column, 123, reads 123 * 127 / 124 = 125. The 64-bit product cannot overflow.
            const int64_t sx = int64_t{x} * image.width / width;
            const int64_t sy = int64_t{y} * image.height / height;
            out.xrgb.push_back(image.xrgb[static_cast<size_t>(sy * image.width + sx)]);
        }
    }
    return out;
}

// The sRGB curve, from a stored value of 0 to 255 to linear light of 0 to 1. The curve is far from
// straight: 128 is only about 0.22 in linear light.
double ToLinear(int component) {
    const double c = component / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double FromLinear(double linear) {
    const double c =
        linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return c * 255.0;
}

// Linear-light brightness of each pixel, stretched so the image's darkest pixel
// is 0 and its brightest 1: a blue and green two-colour palette then reads like
// black and white.
std::vector<double> StretchedBrightness(const Image& image) {
    std::vector<double> brightness;
    for (uint32_t p : image.xrgb) {
        brightness.push_back(0.2126 * ToLinear(Channel(p, 16)) + 0.7152 * ToLinear(Channel(p, 8)) +
                             0.0722 * ToLinear(Channel(p, 0)));
    }
    // The image needs at least one pixel, because both iterators are dereferenced.
    const auto [low, high] = std::minmax_element(brightness.begin(), brightness.end());
    // Copied before the loop: low points into the vector being rewritten, so *low would turn into
    // 0 as soon as the darkest pixel was stretched.
    const double lowest = *low;
    const double range = *high - *low;
    for (double& v : brightness) {
        // An image of a single brightness has no range to stretch and becomes all 0 instead of
        // dividing by zero.
        v = range > 0 ? (v - lowest) / range : 0.0;
    }
    return brightness;
}

// 8 x 8 block averages of red, green, blue and stretched brightness, averaged in
// linear light because that is how the suite's palette images were dithered.
std::vector<std::array<double, 4>> Blocks(const Image& image) {
    // Stretched over the whole image before it is cut into blocks; stretching each block by itself
    // would hide differences between them.
    const std::vector<double> brightness = StretchedBrightness(image);
    std::vector<std::array<double, 4>> blocks;
    for (int by = 0; by < image.height; by += 8) {
        for (int bx = 0; bx < image.width; bx += 8) {
            std::array<double, 4> sum{};
            // Blocks at the right and bottom edges can be smaller, so the pixels are counted
            // instead of assuming 64. An image 127 wide has 15 full blocks and one of 7 columns in
            // each row of blocks.
            int count = 0;
            for (int y = by; y < std::min(by + 8, image.height); ++y) {
                for (int x = bx; x < std::min(bx + 8, image.width); ++x) {
                    const auto i = static_cast<size_t>(y * image.width + x);
                    sum[0] += ToLinear(Channel(image.xrgb[i], 16));
                    sum[1] += ToLinear(Channel(image.xrgb[i], 8));
                    sum[2] += ToLinear(Channel(image.xrgb[i], 0));
                    sum[3] += brightness[i];
                    ++count;
                }
            }
            for (double& v : sum) {
                // Back to the 0 to 255 scale, so that the limits above apply to block averages as
                // well.
                v = FromLinear(v / count);
            }
            blocks.push_back(sum);
        }
    }
    return blocks;
}

// Both images must have the same size, since pixels and blocks are paired by index. Pixels gives
// the worst single channel, so one bad pixel is enough to fail; the block matches give a mean.
double Difference(const Image& image, const Image& reference, Match match) {
    double worst = 0;
    if (match == Match::Pixels) {
        for (size_t i = 0; i < reference.xrgb.size(); ++i) {
            for (int shift : {0, 8, 16}) {
                worst = std::max<double>(worst, std::abs(Channel(image.xrgb[i], shift) -
                                                         Channel(reference.xrgb[i], shift)));
            }
        }
        return worst;
    }
    auto blocks = Blocks(image);
    auto referenceBlocks = Blocks(reference);
    // The mean over blocks: dithering moves colour across block edges, so single
    // blocks at the lettering's sharp edges can be far off while the picture is right.
    double total = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (match == Match::BlockColour) {
            for (size_t c = 0; c < 3; ++c) {
                // The division by 3 averages the channels, which keeps colour and brightness
                // results on the same scale.
                total += std::abs(blocks[i][c] - referenceBlocks[i][c]) / 3.0;
            }
        } else {
            total += std::abs(blocks[i][3] - referenceBlocks[i][3]);
        }
    }
    return total / static_cast<double>(blocks.size());
}

Image LoadSuite(const std::string& path) {
    Image image;
    std::string why;
    // EXPECT and not ASSERT, because ASSERT can only be used in functions returning void. After a
    // failure the caller still gets an image, so the tests check its size before they index it.
    EXPECT_TRUE(Decode(ReadFile(path), &image, &why)) << path << ": " << why;
    return image;
}

TEST(BmpSuite, ReferenceMatchesKnownPixels) {
    // Values read from g/rgb24.bmp by another decoder, so the reference itself is checked.
    const Image reference = LoadSuite(kSuite + "/g/rgb24.bmp");
    // The indexes below assume rows of 127 pixels: row 10, column 10 is pixel 1280, and the last
    // one checked, 63 * 127 + 126 = 8127, is the bottom right corner.
    ASSERT_EQ(reference.width, 127);
    ASSERT_EQ(reference.height, 64);
    EXPECT_EQ(reference.xrgb[0], 0xFF0000u);
    EXPECT_EQ(reference.xrgb[10 * 127 + 10], 0xD75252u);
    EXPECT_EQ(reference.xrgb[5 * 127 + 3], 0xEB1919u);
    EXPECT_EQ(reference.xrgb[63 * 127 + 126], 0x60607Eu);
}

TEST(BmpSuite, EveryGoodFileLooksLikeTheReference) {
    const Image reference = LoadSuite(kSuite + "/g/rgb24.bmp");
    ASSERT_EQ(reference.xrgb.size(), 127u * 64u);
    for (const SuiteCase& c : kGoodFiles) {
        SCOPED_TRACE(c.file);
        const Image image = LoadSuite(kSuite + "/g/" + c.file);
        // Stops at an empty image, for which StretchedBrightness has no darkest or brightest pixel
        // to find.
        ASSERT_GT(image.width, 0);
        // The reference is brought to the file's size and not the other way round, so the decoded
        // pixels are judged unchanged.
        const Image resampled = Resample(reference, image.width, image.height);
        EXPECT_LE(Difference(image, resampled, c.match), c.tolerance);
    }
}

// The comparison itself must catch a wrong image: rows upside down, red and blue swapped.
TEST(BmpSuite, ComparisonCatchesFlippedAndSwappedImages) {
    const Image reference = LoadSuite(kSuite + "/g/rgb24.bmp");
    const Image pal8 = LoadSuite(kSuite + "/g/pal8.bmp");
    Image flipped = pal8;
    for (int y = 0; y < pal8.height; ++y) {
        // Row y of the copy takes row height - 1 - y of the source; pal8 itself stays intact for
        // the swap below.
        std::copy_n(pal8.xrgb.begin() + (pal8.height - 1 - y) * pal8.width, pal8.width,
                    flipped.xrgb.begin() + y * pal8.width);
    }
    Image swapped = pal8;
    for (uint32_t& p : swapped.xrgb) {
        // Green stays in place while red and blue change ends: 0x112233 becomes 0x332211.
        p = (p & 0x00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
    }
    // The threshold is 24, twice the loosest block limit in the table, so no row there could let
    // such an image pass.
    EXPECT_GT(Difference(flipped, reference, Match::BlockColour), 2 * kOtherSizeBlock);
    EXPECT_GT(Difference(swapped, reference, Match::BlockColour), 2 * kOtherSizeBlock);
    EXPECT_GT(Difference(flipped, reference, Match::BlockLuma), 2 * kOtherSizeBlock);
}

// A folder that cannot be opened gives an empty list, so callers have to check how many files they
// got. The list is sorted because readdir returns names in no particular order.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.substr(name.size() - 4) == ".bmp") {
                files.push_back(folder + "/" + name);
            }
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(BmpSuite, GoodTableCoversEveryGoodFile) {
    // Only the numbers are compared. Together with the test above, which loads every row's file,
    // equal counts mean that no file is left out as long as no row appears twice.
    const auto files = FilesIn(kSuite + "/g");
    EXPECT_EQ(files.size(), std::size(kGoodFiles));
}

// Questionable and bad files: decoded or refused with a reason, never a crash or
// an image whose size disagrees with its pixel count.
TEST(BmpSuite, QuestionableAndBadFilesDecodeOrAreRefused) {
    auto files = FilesIn(kSuite + "/q");
    const auto bad = FilesIn(kSuite + "/b");
    files.insert(files.end(), bad.begin(), bad.end());
    // Without this lower bound a missing folder would give an empty list, and the loop would pass
    // without testing anything.
    ASSERT_GE(files.size(), 60u);
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        Image image;
        std::string why;
        if (Decode(ReadFile(path), &image, &why)) {
            EXPECT_EQ(image.xrgb.size(),
                      static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
        } else {
            EXPECT_FALSE(why.empty());
        }
    }
}

TEST(BmpSuite, AbsurdAndMalformedBadFilesAreRefused) {
    for (const char* file : {"reallybig.bmp", "badwidth.bmp", "badplanes.bmp", "badbitcount.bmp",
                             "rletopdown.bmp", "shortfile.bmp"}) {
        SCOPED_TRACE(file);
        Image image;
        std::string why;
        EXPECT_FALSE(Decode(ReadFile(kSuite + "/b/" + file), &image, &why));
    }
}

// --- Sniffing, peeking, companion names ---------------------------------------------

TEST(SniffImageKind, BySignatureOnly) {
    // A signature has to be complete: PNG needs all eight bytes, so seven are Unknown, and two
    // bytes are too few for JPEG.
    const struct {
        std::vector<uint8_t> bytes;
        ImageKind kind;
    } cases[] = {
        {{'B', 'M', 0, 0}, ImageKind::Bmp},
        {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, ImageKind::Png},
        {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, ImageKind::Unknown},
        {{0xFF, 0xD8, 0xFF, 0xE0}, ImageKind::Jpeg},
        {{0xFF, 0xD8}, ImageKind::Unknown},
        {{'G', 'I', 'F', '8', '9', 'a'}, ImageKind::Unknown},
        {{0, 0, 2, 0, 0, 0, 0, 0}, ImageKind::Unknown},  // a TGA header
        {{'B'}, ImageKind::Unknown},
        {{}, ImageKind::Unknown},
    };
    for (const auto& c : cases) {
        // The last row passes size 0, for which data() may be null, so the size has to be looked
        // at before the bytes.
        EXPECT_EQ(SniffImageKind(c.bytes.data(), c.bytes.size()), c.kind);
    }
}

// The signature, then the length 13 and the name of the IHDR chunk, then its contents. The chunk's
// checksum is left out, so peeking must work without it.
std::vector<uint8_t> PngHeader(uint32_t width, uint32_t height) {
    std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13,
                                  'I', 'H', 'D', 'R'};
    for (uint32_t v : {width, height}) {
        // PNG stores numbers high byte first, unlike BMP: 300 becomes 00 00 01 2C.
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<uint8_t>(v >> shift));
        }
    }
    bytes.insert(bytes.end(), {8, 2, 0, 0, 0});
    return bytes;
}

// SOI, an APP0 segment, a fill byte, then a baseline or progressive frame header.
std::vector<uint8_t> JpegHeader(uint8_t frameMarker, uint16_t width, uint16_t height) {
    // A segment's length counts its own two bytes, so the length 2 after 0xC4 is an empty segment.
    // That marker is close to the frame markers but is no frame header, so it must be skipped. In
    // the frame header the height comes before the width.
    return {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F', 0xFF, 0xFF, 0xC4, 0x00, 0x02,
            0xFF, frameMarker, 0x00, 0x0B, 0x08, static_cast<uint8_t>(height >> 8),
            static_cast<uint8_t>(height), static_cast<uint8_t>(width >> 8),
            static_cast<uint8_t>(width), 0x01, 0x01, 0x11, 0x00};
}

TEST(PeekImageSize, ReadsPngAndJpegHeaders) {
    int w = 0;
    int h = 0;
    std::string why;
    auto png = PngHeader(300, 200);
    ASSERT_TRUE(PeekImageSize(ImageKind::Png, png.data(), png.size(), &w, &h, &why)) << why;
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    for (uint8_t marker : {uint8_t{0xC0}, uint8_t{0xC2}}) {
        // Width and height differ, so swapping them would show. The size is beyond what the BMP
        // decoder accepts by default, yet it is reported, because PeekImageSize is given no
        // limits.
        auto jpeg = JpegHeader(marker, 16000, 12000);
        ASSERT_TRUE(PeekImageSize(ImageKind::Jpeg, jpeg.data(), jpeg.size(), &w, &h, &why)) << why;
        EXPECT_EQ(w, 16000);
        EXPECT_EQ(h, 12000);
    }
}

TEST(PeekImageSize, RefusesBrokenHeadersAtEveryLength) {
    const std::vector<std::vector<uint8_t>> wholes = {PngHeader(1, 1), JpegHeader(0xC0, 1, 1)};
    for (size_t k = 0; k < wholes.size(); ++k) {
        const ImageKind kind = k == 0 ? ImageKind::Png : ImageKind::Jpeg;
        // PNG needs 8 bytes of signature, 8 of chunk length and name, and 8 for the two sizes. In
        // the JPEG the last 4 bytes follow the width. Prefixes from this length on hold the whole
        // size, so they are not tested here.
        const size_t needed = k == 0 ? 24 : wholes[k].size() - 4;  // up to the width
        for (size_t size = 0; size < needed; ++size) {
            int w = 0;
            int h = 0;
            std::string why;
            const auto end = wholes[k].begin() + static_cast<std::ptrdiff_t>(size);
            const std::vector<uint8_t> prefix(wholes[k].begin(), end);
            EXPECT_FALSE(PeekImageSize(kind, prefix.data(), prefix.size(), &w, &h, &why))
                << "kind " << k << " size " << size;
        }
    }
    int w = 0;
    int h = 0;
    std::string why;
    auto zero = JpegHeader(0xC0, 0, 10);  // a height defined later (DNL) or a zero width
    EXPECT_FALSE(PeekImageSize(ImageKind::Jpeg, zero.data(), zero.size(), &w, &h, &why));
    // 0x80000000 is one more than a 32-bit int can hold and would turn negative if it were simply
    // converted.
    auto huge = PngHeader(0x80000000u, 1);
    EXPECT_FALSE(PeekImageSize(ImageKind::Png, huge.data(), huge.size(), &w, &h, &why));
    // The scan starts before any frame header, so there is no size left to find.
    const std::vector<uint8_t> scanFirst = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02};
    EXPECT_FALSE(PeekImageSize(ImageKind::Jpeg, scanFirst.data(), scanFirst.size(), &w, &h, &why));
}

TEST(CompanionName, InsertsBeforeTheFileNamesLastDot) {
    // Only a dot in the file name counts: dir.v2/pic has its dot in the folder, so the suffix goes
    // at the end. Which characters end the folder depends on the platform, so the backslash cases
    // differ.
    const struct {
        const char* path;
        const char* companion;
    } cases[] = {
        {"brelvo.bmp", "brelvo_a.bmp"},
        {"pic.tar.bmp", "pic.tar_a.bmp"},
        {"dir.v2/pic", "dir.v2/pic_a"},
        {"dir.v2/pic.png", "dir.v2/pic_a.png"},
        {"/abs/path/brelvo.bmp", "/abs/path/brelvo_a.bmp"},
        {"noext", "noext_a"},
        {"", "_a"},
#ifdef _WIN32
        {"C:\\dir.v2\\pic", "C:\\dir.v2\\pic_a"},
        {"C:\\dir.v2\\pic.bmp", "C:\\dir.v2\\pic_a.bmp"},
#else
        {"dir\\x.v2/pic", "dir\\x.v2/pic_a"},  // a backslash is part of a Linux name
        {"odd.na\\me", "odd_a.na\\me"},
#endif
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompanionName(c.path), c.companion) << c.path;
    }
}

}  // namespace
