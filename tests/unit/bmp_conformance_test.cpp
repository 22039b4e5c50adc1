// One reference picture written in every BMP form the decoder reads, each
// decoded and compared with the reference within what its form can hold: a
// palette form exactly as the reference reduced to its palette, a bit-field form
// within half a step of its channels' depth, 24 and 32 bits exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bmp_encoder.h"
#include "image_decode.h"

namespace {

constexpr int kWidth = 37;  // odd, so every depth pads its rows
constexpr int kHeight = 19;
constexpr uint32_t kBlock = 0x3070B0;

// Gradients that differ per channel and per direction (so a flip or a channel
// swap shows), a solid block (runs), black rows and black spans (deltas, ends
// of lines and the end of the bitmap in the RLE forms).
Image Reference() {
    Image image;
    image.width = kWidth;
    image.height = kHeight;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint32_t p = static_cast<uint32_t>(x * 255 / (kWidth - 1)) << 16 |
                         static_cast<uint32_t>(y * 255 / (kHeight - 1)) << 8 |
                         static_cast<uint32_t>((x * 7 + y * 29) % 256);
            if (x >= 4 && x < 16 && y >= 2 && y < 6) p = kBlock;
            const bool blackRow = y == 0 || y == 9 || y == 10;
            const bool blackSpan = (y == 12 && x >= 25) || (y == 14 && x >= 5 && x < 13);
            if (blackRow || blackSpan) p = 0;
            // Six colours in a row that no run can say, then black: an even absolute run.
            static const uint32_t kSix[] = {0x808080, 0xFFFFFF, kBlock, 0x400060, 0xC0FFE0, 0x4080E0};
            if (y == 16 && x < 10) p = x < 6 ? kSix[x] : 0;
            image.xrgb.push_back(p);
        }
    }
    return image;
}

std::vector<uint32_t> Palette(int bits) {
    switch (bits) {
        case 1: return {0x000000, 0xFFFFFF};
        case 2: return {0x000000, 0xFF8040, 0x40C0FF, 0xFFFFFF};
        case 4: {
            std::vector<uint32_t> p = {0x000000, kBlock, 0x808080, 0xFFFFFF};
            for (uint32_t r : {0x40u, 0xC0u})
                for (uint32_t g : {0x00u, 0x80u, 0xFFu})
                    for (uint32_t b : {0x60u, 0xE0u}) p.push_back(r << 16 | g << 8 | b);
            return p;
        }
        default: {
            // A 6 x 7 x 6 colour cube, black first, and the block's own colour.
            std::vector<uint32_t> p;
            for (uint32_t r = 0; r < 6; ++r)
                for (uint32_t g = 0; g < 7; ++g)
                    for (uint32_t b = 0; b < 6; ++b) p.push_back(r * 51 << 16 | g * 42 << 8 | b * 51);
            p.push_back(kBlock);
            return p;
        }
    }
}

constexpr std::array<uint32_t, 3> k555 = {0x7C00, 0x03E0, 0x001F};
constexpr std::array<uint32_t, 3> k565 = {0xF800, 0x07E0, 0x001F};
constexpr std::array<uint32_t, 3> k888 = {0xFF0000, 0x00FF00, 0x0000FF};

std::vector<BmpForm> Forms() {
    return {
        {"1 bpp", 1, 0},
        {"2 bpp", 2, 0},
        {"4 bpp", 4, 0},
        {"8 bpp", 8, 0},
        {"RLE4", 4, 2},
        {"RLE8", 8, 1},
        {"8 bpp top-down", 8, 0, 40, true},
        {"8 bpp, OS/2 core header", 8, 0, 12},
        {"4 bpp, V4 header", 4, 0, 108},
        {"RLE8, V5 header", 8, 1, 124},
        {"16 bpp 5-5-5", 16, 0, 40, false, k555},
        {"16 bpp 5-5-5 bit fields", 16, 3, 40, false, k555},
        {"16 bpp 5-6-5 bit fields", 16, 3, 40, false, k565},
        {"16 bpp 4-4-4 bit fields", 16, 3, 40, false, {0x0F00, 0x00F0, 0x000F}},
        {"16 bpp 6-5-5 bit fields, blue low", 16, 3, 40, false, {0xFC00, 0x03E0, 0x001F}},
        {"16 bpp 5-6-5, V4 header", 16, 3, 108, false, k565},
        {"16 bpp 5-6-5 top-down", 16, 3, 40, true, k565},
        {"24 bpp", 24, 0},
        {"24 bpp top-down", 24, 0, 40, true},
        {"24 bpp, OS/2 core header", 24, 0, 12},
        {"32 bpp, junk in the fourth byte", 32, 0, 40, false, k888},
        {"32 bpp bit fields, blue-green-red", 32, 3, 40, false, {0x0000FF, 0x00FF00, 0xFF0000}},
        {"32 bpp 10-10-10 bit fields", 32, 3, 40, false, {0x3FF00000, 0x000FFC00, 0x000003FF}},
        {"32 bpp, V5 header", 32, 3, 124, false, k888},
    };
}

int ChannelOf(uint32_t xrgb, int shift) { return static_cast<int>((xrgb >> shift) & 0xFFu); }

int BitsIn(uint32_t mask) {
    int bits = 0;
    for (; mask != 0; mask &= mask - 1) ++bits;
    return bits;
}

// How far a channel of `bits` bits may land from the 8-bit original: half a step
// of the narrow depth, rounded up; one for deeper channels, cut to their top 8 bits.
int Tolerance(int bits) {
    if (bits >= 8) return 1;
    const int top = (1 << bits) - 1;
    return (255 + 2 * top - 1) / (2 * top);
}

// The worst difference of any channel, each channel scaled by its tolerance:
// at most 1 is within the form's depth.
double WorstError(const Image& decoded, const Image& expected, const std::array<int, 3>& tolerance) {
    double worst = 0;
    for (size_t i = 0; i < expected.xrgb.size(); ++i) {
        const int shifts[3] = {16, 8, 0};
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(ChannelOf(decoded.xrgb[i], shifts[c]) -
                                   ChannelOf(expected.xrgb[i], shifts[c]));
            worst = std::max(worst, tolerance[c] == 0 ? (d == 0 ? 0.0 : 1e9)
                                                      : static_cast<double>(d) / tolerance[c]);
        }
    }
    return worst;
}

// What each form can hold: the reduced reference and the allowed error per channel.
void Expected(const BmpForm& form, Image* expected, std::array<int, 3>* tolerance) {
    const Image reference = Reference();
    *tolerance = {0, 0, 0};
    if (form.bitCount <= 8) {
        *expected = Quantised(reference, Palette(form.bitCount));
        return;
    }
    *expected = reference;
    if (form.bitCount == 24 || (form.bitCount == 32 && form.masks == k888)) return;
    for (int c = 0; c < 3; ++c) (*tolerance)[c] = Tolerance(BitsIn(form.masks[c]));
}

TEST(BmpConformance, EveryFormDecodesToTheReference) {
    for (const BmpForm& form : Forms()) {
        SCOPED_TRACE(form.name);
        const std::vector<uint8_t> file = EncodeBmp(Reference(), form, Palette(form.bitCount));
        Image decoded;
        std::string why;
        ASSERT_TRUE(DecodeBmp(file.data(), file.size(), ImageLimits{}, &decoded, &why)) << why;
        ASSERT_EQ(decoded.width, kWidth);
        ASSERT_EQ(decoded.height, kHeight);
        Image expected;
        std::array<int, 3> tolerance{};
        Expected(form, &expected, &tolerance);
        EXPECT_LE(WorstError(decoded, expected, tolerance), 1.0);
    }
}

// The comparison is only as good as the reference: turned upside down, mirrored
// or with red and blue swapped, it must fall outside the widest bit-field
// tolerance and show in every palette form that has the colours to show it.
TEST(BmpConformance, ReferenceShowsFlipsAndSwaps) {
    const Image reference = Reference();
    Image flipped = reference, mirrored = reference, swapped = reference;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t p = reference.xrgb[static_cast<size_t>(y * kWidth + x)];
            flipped.xrgb[static_cast<size_t>((kHeight - 1 - y) * kWidth + x)] = p;
            mirrored.xrgb[static_cast<size_t>(y * kWidth + kWidth - 1 - x)] = p;
            swapped.xrgb[static_cast<size_t>(y * kWidth + x)] =
                (p & 0x00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
        }
    }
    const int widest = Tolerance(4);
    for (const Image* wrong : {&flipped, &mirrored, &swapped}) {
        EXPECT_GT(WorstError(*wrong, reference, {widest, widest, widest}), 1.0);
        for (int bits : {1, 2, 4, 8}) {
            if (bits == 1 && wrong == &swapped) continue;  // black and white has no red or blue
            const std::vector<uint32_t> palette = Palette(bits);
            EXPECT_NE(Quantised(*wrong, palette).xrgb, Quantised(reference, palette).xrgb) << bits;
        }
    }
}

// The RLE fixtures say everything an RLE stream can: runs, absolute runs of odd
// and even length, deltas along a row and down rows, ends of lines and the end.
TEST(BmpConformance, RleFixturesUseEveryCode) {
    for (const BmpForm& form : Forms()) {
        if (form.compression != 1 && form.compression != 2) continue;
        SCOPED_TRACE(form.name);
        const bool four = form.compression == 2;
        const std::vector<uint8_t> file = EncodeBmp(Reference(), form, Palette(form.bitCount));
        size_t at = file[10] | file[11] << 8;
        int runs = 0, oddAbsolute = 0, evenAbsolute = 0, rowDelta = 0, downDelta = 0, ends = 0;
        bool finished = false;
        while (!finished && at + 2 <= file.size()) {
            const unsigned count = file[at], value = file[at + 1];
            at += 2;
            if (count > 0) {
                ++runs;
            } else if (value == 0) {
                ++ends;
            } else if (value == 1) {
                finished = true;
            } else if (value == 2) {
                (file[at + 1] > 0 ? downDelta : rowDelta)++;
                at += 2;
            } else {
                (value % 2 != 0 ? oddAbsolute : evenAbsolute)++;
                const size_t bytes = four ? (value + 1) / 2 : value;
                at += (bytes + 1) / 2 * 2;
            }
        }
        EXPECT_TRUE(finished);
        EXPECT_EQ(at, file.size());
        EXPECT_GT(runs, 0);
        EXPECT_GT(oddAbsolute, 0);
        EXPECT_GT(evenAbsolute, 0);
        EXPECT_GT(rowDelta, 0);
        EXPECT_GT(downDelta, 0);
        EXPECT_GT(ends, 0);
    }
}

}  // namespace
