// Drawing as a pure function: a framebuffer in, a framebuffer out, checked pixel
// by pixel on small fixtures. Every canvas sits inside guard bytes that no
// drawing may touch.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "picture.h"
#include "pixel_format.h"
#include "raster.h"

namespace {

// Draws onto small canvases and compares the result with pictures written in letters, with a
// rotation formula computed separately, or with the untouched background. Fixtures start as
// letters or numbered colours and pass through MakePicture, so they hold the same raw pixel values
// as a canvas of that format. PictureAt and Canvas::At read those raw values, which makes them
// directly comparable. Each draw gets a fresh Canvas, so nothing carries over from one case to the
// next.
constexpr double kPi = 3.14159265358979323846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Fixture colours by letter; '.' in an expected picture is the canvas background.
struct Named {
    char letter;
    uint32_t xrgb;
};
// Order matters: LetterOf returns the first match, so 'M' must stand before 'm' for both to read
// as 'M' at 16 bits.
constexpr Named kPalette[] = {
    {'R', 0xDC1414}, {'G', 0x14DC14}, {'B', 0x1414DC}, {'Y', 0xDCDC14},
    {'C', 0x14DCDC}, {'W', 0xF0F0F0}, {'K', 0x3C3C3C}, {'O', 0xE08020},
    {'M', 0xFF00FF},  // the transparent colour
    {'m', 0xF902FA},  // near-magenta: the same as 'M' once reduced to 16 bits
};
// Must stay different from every palette colour even after reduction to 16 bits, because LetterOf
// tests for the background first and would hide a letter that matched it.
constexpr uint32_t kBackgroundXrgb = 0x507850;

uint32_t XrgbOf(char letter) {
    for (const Named& n : kPalette) {
        if (n.letter == letter) return n.xrgb;
    }
    // ADD_FAILURE is used because the ASSERT macros return without a value and so cannot appear in
    // a function that returns one.
    ADD_FAILURE() << "no colour for '" << letter << "'";
    return 0;
}

// Needs at least one row, and every row as long as the first: the width comes from rows[0], and a
// row of another length would shift all the pixels after it.
Image ImageOf(const std::vector<std::string>& rows) {
    Image image;
    image.height = static_cast<int>(rows.size());
    image.width = static_cast<int>(rows[0].size());
    for (const std::string& row : rows) {
        for (char letter : row) image.xrgb.push_back(XrgbOf(letter));
    }
    return image;
}

Picture PictureOf(const std::vector<std::string>& rows, PixelFormat format) {
    return MakePicture(ImageOf(rows), format, 0xFF00FF, nullptr);
}

// A picture whose every pixel has its own colour, distinct at 16 bits too.
Picture NumberedPicture(int width, int height, PixelFormat format) {
    Image image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Steps of 24 are three steps of a 5-bit component, so neighbours stay distinct at 16
            // bits. Pixel (1, 2) is 0x203880. Coordinates up to 10 fit, as 10 * 24 + 8 = 248. Blue
            // is fixed at 0x80, so no pixel can equal the magenta key or the background.
            image.xrgb.push_back(static_cast<uint32_t>((x * 24 + 8) << 16 | (y * 24 + 8) << 8 | 0x80));
        }
    }
    return MakePicture(image, format, 0xFF00FF, nullptr);
}

uint32_t PictureAt(const Picture& picture, int x, int y) {
    const size_t bytes = static_cast<size_t>(BytesPerPixel(picture.format));
    uint32_t value = 0;
    // memcpy avoids an unaligned read through a cast pointer. The value starts at zero, so on a
    // little-endian machine a 16-bit pixel fills the low half and the rest stays clear.
    std::memcpy(&value, &picture.pixels[(static_cast<size_t>(y) * picture.width + x) * bytes], bytes);
    return value;
}

// A framebuffer inside a larger block whose extra rows and columns are guards.
class Canvas {
public:
    static constexpr int kGuard = 3;
    static constexpr uint8_t kGuardByte = 0xA5;

    // Allocates guards on all four sides and points the frame at the first visible pixel. A 5 by 3
    // canvas at 4 bytes takes 9 rows of 44 bytes, 396 in all, and its pixels start at 3 * 44 + 3 *
    // 4 = 144.
    Canvas(int width, int height, PixelFormat format)
        : bytes_(BytesPerPixel(format)),
          memory_(static_cast<size_t>((height + 2 * kGuard) * (width + 2 * kGuard) * bytes_),
                  kGuardByte) {
        frame_.width = width;
        frame_.height = height;
        frame_.format = format;
        frame_.pitch = (width + 2 * kGuard) * bytes_;
        // This points into memory_, so memory_ must not be resized, and a Canvas must be used in
        // place: a copy's frame would still point at the original block.
        frame_.pixels = memory_.data() + kGuard * frame_.pitch + kGuard * bytes_;
        // Set here, after the frame's fields, because the loop below needs both the colour and the
        // frame's pointer and pitch.
        background_ = FromXrgb(format, kBackgroundXrgb);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) Set(x, y, background_);
        }
    }

    Framebuffer& frame() { return frame_; }
    uint32_t background() const { return background_; }

    uint32_t At(int x, int y) const {
        uint32_t value = 0;
        std::memcpy(&value, frame_.pixels + y * frame_.pitch + x * bytes_, static_cast<size_t>(bytes_));
        return value;
    }

    // Writes the low bytes_ bytes of the value, with no bounds check: coordinates outside the
    // frame would land in the guards or beyond.
    void Set(int x, int y, uint32_t value) {
        std::memcpy(frame_.pixels + y * frame_.pitch + x * bytes_, &value, static_cast<size_t>(bytes_));
    }

    // Walks the whole block byte by byte and skips only the visible area. Since the pitch spans
    // the guards too, a write that runs past the end of a row shows up here instead of landing in
    // the next visible row.
    bool GuardsIntact() const {
        const int rowBytes = frame_.pitch;
        for (size_t i = 0; i < memory_.size(); ++i) {
            const int row = static_cast<int>(i) / rowBytes - kGuard;
            // Counted in bytes from the first visible one. In a 5 by 3 canvas at 4 bytes, byte 0
            // is row -3, column -12, and byte 144 is row 0, column 0.
            const int column = static_cast<int>(i) % rowBytes - kGuard * bytes_;
            const bool visible = row >= 0 && row < frame_.height && column >= 0 &&
                                 column < frame_.width * bytes_;
            if (!visible && memory_[i] != kGuardByte) return false;
        }
        return true;
    }

    // The canvas as letters: '.' background, a palette letter, '?' anything else.
    std::vector<std::string> Letters() const {
        std::vector<std::string> rows;
        for (int y = 0; y < frame_.height; ++y) {
            std::string row;
            for (int x = 0; x < frame_.width; ++x) row += LetterOf(At(x, y));
            rows.push_back(row);
        }
        return rows;
    }

    // Compares raw values, so a result of 0 means the whole visible area holds exactly this value.
    int CountNot(uint32_t value) const {
        int count = 0;
        for (int y = 0; y < frame_.height; ++y) {
            for (int x = 0; x < frame_.width; ++x) count += At(x, y) != value;
        }
        return count;
    }

private:
    char LetterOf(uint32_t value) const {
        if (value == background_) return '.';
        for (const Named& n : kPalette) {
            // The palette colour is reduced to the canvas's format before comparing, so one set of
            // expected letters serves all three formats.
            if (FromXrgb(frame_.format, n.xrgb) == value) return n.letter;
        }
        return '?';
    }

    // Declared before memory_ because members are initialised in declaration order and the size of
    // memory_ depends on it.
    int bytes_;
    std::vector<uint8_t> memory_;
    Framebuffer frame_;
    uint32_t background_ = 0;
};

// Leaves mirrored and transparent at their defaults: not mirrored, and key-coloured pixels
// skipped. Tests that need something else set it on the result. Inside Canvas the name At means
// the pixel reader instead.
RotatedDraw At(double centreX, double centreY, double scale, double angle) {
    RotatedDraw how;
    how.centreX = centreX;
    how.centreY = centreY;
    how.scale = scale;
    how.angle = angle;
    return how;
}

constexpr PixelFormat kFormats[] = {PixelFormat::Xrgb8888, PixelFormat::Rgb565,
                                    PixelFormat::Rgb555};

// ---- Clear and box ----------------------------------------------------------

TEST(ClearFrame, BlackensEveryPixelAndNothingElse) {
    for (PixelFormat format : kFormats) {
        Canvas canvas(5, 3, format);
        ClearFrame(canvas.frame());
        // Black is 0 in every format, so one value serves them all.
        EXPECT_EQ(canvas.CountNot(0), 0);
        EXPECT_TRUE(canvas.GuardsIntact());
    }
}

struct BoxCase {
    int x1, y1, x2, y2;
    std::vector<std::string> expected;
};

TEST(FillRect, RightAndBottomEdgesAreExclusiveAndEverythingIsClipped) {
    // The first box covers columns 1 and 2 of row 1 only, since column 3 and row 2 are its
    // exclusive edges. In the INT_MIN to INT_MAX box the width x2 - x1 does not fit an int, so the
    // edges have to be clipped before any size is computed from them.
    const BoxCase cases[] = {
        {1, 1, 3, 2, {"......", ".OO...", "......", "......"}},
        {0, 0, 1, 1, {"O.....", "......", "......", "......"}},
        {-5, -5, 2, 2, {"OO....", "OO....", "......", "......"}},
        {4, 2, 100, 100, {"......", "......", "....OO", "....OO"}},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, {"OOOOOO", "OOOOOO", "OOOOOO", "OOOOOO"}},
        {3, 1, 3, 4, {"......", "......", "......", "......"}},  // x1 == x2
        {4, 1, 2, 3, {"......", "......", "......", "......"}},  // x1 > x2
        {1, 3, 5, 1, {"......", "......", "......", "......"}},  // y1 > y2
        {6, 0, 9, 4, {"......", "......", "......", "......"}},  // wholly right of it
        {0, -3, 6, 0, {"......", "......", "......", "......"}},  // wholly above it
    };
    for (PixelFormat format : kFormats) {
        for (const BoxCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(format) << " box "
                                            << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2);
            Canvas canvas(6, 4, format);
            FillRect(canvas.frame(), c.x1, c.y1, c.x2, c.y2, FromXrgb(format, XrgbOf('O')));
            EXPECT_EQ(canvas.Letters(), c.expected);
            EXPECT_TRUE(canvas.GuardsIntact());
        }
    }
}

// ---- Rotated picture: exact fixtures ----------------------------------------

struct ExactCase {
    const char* name;
    RotatedDraw how;
    std::vector<std::string> expected;
};

// Placed so that picture pixel edges fall on screen pixel edges: every pixel
// centre is then well inside one picture pixel and the result is exact.
TEST(DrawRotated, TurnsScalesReflectsAndMirrorsOnExactFixtures) {
    // At scale 1 the 3 by 2 picture centred on (3.5, 2) covers x from 2 to 5 and y from 1 to 3,
    // whole pixels on each side. A quarter turn swaps the sides, so those cases use the centre (3,
    // 2.5) to land on whole pixels again.
    const std::vector<std::string> picture = {"RGB", "YCW"};
    // Takes its argument by value, so it changes and returns a copy. Mirroring swaps the picture's
    // own columns before the turn: RGB becomes BGR, and a quarter turn clockwise then puts B, G, R
    // down the right-hand side.
    const auto mirrored = [](RotatedDraw how) {
        how.mirrored = true;
        return how;
    };
    const ExactCase cases[] = {
        {"as it is", At(3.5, 2, 1, 0), {".......", "..RGB..", "..YCW..", "......."}},
        {"doubled",
         At(3, 2, 2, 0),
         {"RRGGBB.", "RRGGBB.", "YYCCWW.", "YYCCWW."}},
        {"a quarter turn clockwise",
         At(3, 2.5, 1, kPi / 2),
         {".......", "..YR...", "..CG...", "..WB..."}},
        {"a quarter turn back", At(3, 2.5, 1, -kPi / 2), {".......", "..BW...", "..GC...", "..RY..."}},
        {"negative scale is a half turn", At(3.5, 2, -1, 0), {".......", "..WCY..", "..BGR..", "......."}},
        {"a half turn", At(3.5, 2, 1, kPi), {".......", "..WCY..", "..BGR..", "......."}},
        {"mirrored", mirrored(At(3.5, 2, 1, 0)), {".......", "..BGR..", "..WCY..", "......."}},
        {"mirrored, then turned",
         mirrored(At(3, 2.5, 1, kPi / 2)),
         {".......", "..WB...", "..CG...", "..YR..."}},
        {"partly off the left and top", At(0.5, 0, 1, 0), {"CW.....", ".......", ".......", "......."}},
        {"partly off the right and bottom", At(8, 4, 2, 0), {".......", ".......", ".....RR", ".....RR"}},
        {"wholly off", At(-10, 2, 1, 0), {".......", ".......", ".......", "......."}},
    };
    for (PixelFormat format : kFormats) {
        const Picture pic = PictureOf(picture, format);
        for (const ExactCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", format " << static_cast<int>(format));
            Canvas canvas(7, 4, format);
            DrawRotatedPicture(canvas.frame(), pic, c.how);
            EXPECT_EQ(canvas.Letters(), c.expected);
            EXPECT_TRUE(canvas.GuardsIntact());
        }
    }
}

// ---- Rotated picture: against the formula -----------------------------------

// Pixels whose centre maps within this distance (in picture pixels) of a picture
// pixel's edge may go either way: rounding decides, not the geometry.
constexpr double kEdgeHair = 1e-6;

// What the formula says for destination pixel (px, py): the picture pixel its
// centre falls in, found by inverting
//   screen = centre + s * (dx cos a - dy sin a, dx sin a + dy cos a).
// False when the centre lies within kEdgeHair of an edge (undecided).
bool Expected(const Picture& picture, const RotatedDraw& how, int px, int py, bool* inside,
              int* ix, int* iy) {
    // The 0.5 moves from the pixel's corner to its centre, the point that decides which picture
    // pixel shows.
    const double qx = px + 0.5 - how.centreX;
    const double qy = py + 0.5 - how.centreY;
    const double c = std::cos(how.angle);
    const double s = std::sin(how.angle);
    // The inverse of a rotation is its transpose, so the signs of s swap; then the scale is
    // divided out and the origin moves from the picture's centre to its top left corner. With
    // width 3, centre 3.5 and no turn, px = 2 gives 1.5 - 1 = 0.5, column 0. The scale must not be
    // zero.
    const double u = picture.width / 2.0 + (c * qx + s * qy) / how.scale;
    const double v = picture.height / 2.0 + (-s * qx + c * qy) / how.scale;
    // Returns before the outputs are written, so the caller must skip the pixel and not read them.
    if (std::fabs(u - std::round(u)) < kEdgeHair || std::fabs(v - std::round(v)) < kEdgeHair) {
        return false;
    }
    *inside = u >= 0 && u < picture.width && v >= 0 && v < picture.height;
    *ix = static_cast<int>(std::floor(u));
    *iy = static_cast<int>(std::floor(v));
    // Mirrors the column after the floor: in a width of 5, column 0 becomes 4. Outside the picture
    // the index is out of range, so it may be used only when inside is true.
    if (how.mirrored) *ix = picture.width - 1 - *ix;
    return true;
}

struct FormulaCase {
    double centreX, centreY, scale, degrees;
    bool mirrored;
};

TEST(DrawRotated, MatchesTheFormulaPixelByPixel) {
    // The cases cover shrinking, enlarging, a negative scale, mirroring, centres near two opposite
    // corners, and an angle past a full turn. At scale 123.4 the canvas sees only a small part of
    // the picture.
    const FormulaCase cases[] = {
        {20, 15, 3.3, 30, false},      {20.3, 14.6, 2.5, -30, false}, {20, 15, -3.3, 30, false},
        {19.3, 15.6, 4, 90, false},    {20, 15, 1, 30, false},        {20, 15, 0.7, 200, false},
        {20, 15, 3.3, 30, true},       {1, 2, 5, 47, false},          {39, 29, 5, 133, true},
        {20, 15, 123.4, 10, false},    {20, 15, 2.5, 361, false},
    };
    for (PixelFormat format : {PixelFormat::Xrgb8888, PixelFormat::Rgb565}) {
        // The sides differ, so a mix-up of width and height would show.
        const Picture picture = NumberedPicture(5, 3, format);
        for (const FormulaCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "centre " << c.centreX << "," << c.centreY << " scale "
                                            << c.scale << " angle " << c.degrees << " mirrored "
                                            << c.mirrored << " format " << static_cast<int>(format));
            RotatedDraw how = At(c.centreX, c.centreY, c.scale, c.degrees * kPi / 180);
            how.mirrored = c.mirrored;
            Canvas canvas(40, 30, format);
            DrawRotatedPicture(canvas.frame(), picture, how);
            // An ASSERT, since comparing pixels tells little once a draw has written outside the
            // frame.
            ASSERT_TRUE(canvas.GuardsIntact());
            int judged = 0;
            int wrong = 0;
            for (int y = 0; y < 30; ++y) {
                for (int x = 0; x < 40; ++x) {
                    bool inside = false;
                    int ix = 0, iy = 0;
                    if (!Expected(picture, how, x, y, &inside, &ix, &iy)) continue;
                    ++judged;
                    const uint32_t want = inside ? PictureAt(picture, ix, iy) : canvas.background();
                    // The count rises only on a mismatch, because && evaluates its right side only
                    // then. Every wrong pixel is counted but just the first five are printed.
                    if (canvas.At(x, y) != want && ++wrong <= 5) {
                        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex
                                      << canvas.At(x, y) << ", the formula says " << want;
                    }
                }
            }
            EXPECT_EQ(wrong, 0);
            // Without this floor, the test could pass by skipping nearly every pixel as undecided.
            EXPECT_GT(judged, 1100);  // nearly all of the 1200 pixels were decidable
        }
    }
}

// Independent of any inverse: each picture pixel's centre, carried forward by
// the formula, lands in a screen pixel that shows that picture pixel. At a scale
// of 2 or more that screen pixel's centre is within half a picture pixel.
TEST(DrawRotated, EachPicturePixelShowsWhereTheFormulaCarriesIt) {
    const Picture picture = NumberedPicture(6, 4, PixelFormat::Xrgb8888);
    for (double degrees : {0.0, 17.0, 30.0, 90.0, 145.0, 300.0}) {
        for (double scale : {2.0, 3.7, -2.5}) {
            SCOPED_TRACE(testing::Message() << "angle " << degrees << " scale " << scale);
            const double a = degrees * kPi / 180;
            // The canvas is large enough to hold the picture whole. The farthest pixel centre is
            // about 2.9 picture pixels from the middle, or 10.8 screen pixels at scale 3.7, well
            // short of the edges.
            const double cx = 25.2;
            const double cy = 24.9;
            Canvas canvas(50, 50, PixelFormat::Xrgb8888);
            DrawRotatedPicture(canvas.frame(), picture, At(cx, cy, scale, a));
            for (int iy = 0; iy < picture.height; ++iy) {
                for (int ix = 0; ix < picture.width; ++ix) {
                    // Offset of this pixel's centre from the picture's middle: in a width of 6,
                    // column 0 gives 0.5 - 3 = -2.5.
                    const double dx = ix + 0.5 - picture.width / 2.0;
                    const double dy = iy + 0.5 - picture.height / 2.0;
                    const double x = cx + scale * (dx * std::cos(a) - dy * std::sin(a));
                    const double y = cy + scale * (dx * std::sin(a) + dy * std::cos(a));
                    // The casts truncate toward zero, which equals rounding down here because the
                    // coordinates are positive.
                    EXPECT_EQ(canvas.At(static_cast<int>(x), static_cast<int>(y)),
                              PictureAt(picture, ix, iy))
                        << "picture pixel " << ix << "," << iy;
                }
            }
        }
    }
}

TEST(DrawRotated, ScaleZeroDrawsNothing) {
    const Picture picture = PictureOf({"RGB", "YCW"}, PixelFormat::Xrgb8888);
    // Both zeros are tried because they compare equal but divide to infinities of opposite sign.
    for (double zero : {0.0, -0.0}) {
        Canvas canvas(7, 4, PixelFormat::Xrgb8888);
        DrawRotatedPicture(canvas.frame(), picture, At(3.5, 2, zero, 0.3));
        EXPECT_EQ(canvas.CountNot(canvas.background()), 0);
        EXPECT_TRUE(canvas.GuardsIntact());
    }
}

// ---- Transparency and opacity -----------------------------------------------

TEST(DrawRotated, ColourKeyIsExactAt32BitsAndCatchesNearMagentaAt16) {
    const std::vector<std::string> rows = {"RMm", "mMG"};
    struct KeyCase {
        PixelFormat format;
        bool transparent;
        std::vector<std::string> expected;
    };
    // Magenta and near-magenta both reduce to 0xF81F in Rgb565 and 0x7C1F in Rgb555, the reduced
    // key. At 32 bits they differ, so only the exact key lets the background through.
    const KeyCase cases[] = {
        {PixelFormat::Xrgb8888, true, {"R.m", "m.G"}},
        {PixelFormat::Rgb565, true, {"R..", "..G"}},
        {PixelFormat::Rgb555, true, {"R..", "..G"}},
        {PixelFormat::Xrgb8888, false, {"RMm", "mMG"}},
        {PixelFormat::Rgb565, false, {"RMM", "MMG"}},  // 'm' reads as 'M' at 16 bits
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(c.format)
                                        << " transparent " << c.transparent);
        const Picture picture = PictureOf(rows, c.format);
        Canvas canvas(3, 2, c.format);
        RotatedDraw how = At(1.5, 1, 1, 0);
        how.transparent = c.transparent;
        DrawRotatedPicture(canvas.frame(), picture, how);
        EXPECT_EQ(canvas.Letters(), c.expected);
    }
}

// Each component blended in its own width, rounded to nearest.
uint32_t BlendExpected(PixelFormat format, uint32_t src, uint32_t dst, uint32_t opacity) {
    // One packed component: where it starts and how wide it is. Blending each separately keeps a
    // carry from one component out of the next, and green needs its own mask because it has 6 bits
    // in Rgb565.
    struct Field {
        int shift;
        uint32_t mask;
    };
    std::vector<Field> fields;
    if (format == PixelFormat::Xrgb8888) fields = {{16, 0xFF}, {8, 0xFF}, {0, 0xFF}};
    if (format == PixelFormat::Rgb565) fields = {{11, 0x1F}, {5, 0x3F}, {0, 0x1F}};
    if (format == PixelFormat::Rgb555) fields = {{10, 0x1F}, {5, 0x1F}, {0, 0x1F}};
    uint32_t out = 0;
    for (const Field& f : fields) {
        const uint32_t s = (src >> f.shift) & f.mask;
        const uint32_t d = (dst >> f.shift) & f.mask;
        // Adding 127 before dividing by 255 rounds to nearest. Blue 220 over 80 at opacity 128
        // gives 28160 + 10160 + 127 = 38447, and dividing yields 150.
        out |= ((s * opacity + d * (255 - opacity) + 127) / 255) << f.shift;
    }
    return out;
}

TEST(DrawRotated, OpacityBlendsOverWhatIsBehind) {
    // One opacity per column. The ends, 0 and 255, must give exactly the background and exactly
    // the picture; 1 and 254 catch rounding next to them.
    const std::vector<uint8_t> opacity = {0, 255, 128, 1, 254, 77};
    for (PixelFormat format : kFormats) {
        SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(format));
        Image image = ImageOf({"RGBYCW"});
        const Picture picture = MakePicture(image, format, 0xFF00FF, &opacity);
        Canvas canvas(6, 1, format);
        DrawRotatedPicture(canvas.frame(), picture, At(3, 0.5, 1, 0));
        EXPECT_EQ(canvas.At(0, 0), canvas.background());
        EXPECT_EQ(canvas.At(1, 0), PictureAt(picture, 1, 0));
        for (int x = 2; x < 6; ++x) {
            EXPECT_EQ(canvas.At(x, 0),
                      BlendExpected(format, PictureAt(picture, x, 0), canvas.background(),
                                    opacity[static_cast<size_t>(x)]))
                << "pixel " << x;
        }
        // These two checks do not depend on BlendExpected: at opacity 128 the result must be a
        // real mixture, neither the background nor the picture's own colour.
        EXPECT_NE(canvas.At(2, 0), canvas.background());
        EXPECT_NE(canvas.At(2, 0), PictureAt(picture, 2, 0));
    }
}

TEST(DrawRotated, TransparentPixelsStayOutEvenWhenOpaque) {
    // Full opacity on the key-coloured pixel shows that the key is decided first: opacity cannot
    // bring a transparent pixel back.
    const std::vector<uint8_t> opacity = {255, 255};
    const Picture picture = MakePicture(ImageOf({"MR"}), PixelFormat::Rgb565, 0xFF00FF, &opacity);
    Canvas canvas(2, 1, PixelFormat::Rgb565);
    DrawRotatedPicture(canvas.frame(), picture, At(1, 0.5, 1, 0));
    EXPECT_EQ(canvas.Letters(), std::vector<std::string>{".R"});
}

// ---- Values no one should pass, handled all the same ------------------------

TEST(DrawRotated, NonFiniteValuesDrawNothing) {
    const Picture picture = PictureOf({"RGB", "YCW"}, PixelFormat::Xrgb8888);
    // Each field takes a non-finite value in some case. Comparisons with NaN are false, so a plain
    // range check can let it through, and converting a NaN or infinity to an integer is undefined
    // in C++.
    const RotatedDraw cases[] = {
        At(5, 5, kNaN, 0),  At(5, 5, kInf, 0),  At(5, 5, -kInf, 0), At(5, 5, 1, kNaN),
        At(5, 5, 1, kInf),  At(5, 5, 1, -kInf), At(kNaN, 5, 1, 0),  At(5, kInf, 1, 0),
        At(-kInf, 5, 2, 1), At(5, 5, kNaN, kInf),
    };
    for (const RotatedDraw& how : cases) {
        SCOPED_TRACE(testing::Message() << "centre " << how.centreX << "," << how.centreY
                                        << " scale " << how.scale << " angle " << how.angle);
        Canvas canvas(10, 10, PixelFormat::Xrgb8888);
        DrawRotatedPicture(canvas.frame(), picture, how);
        EXPECT_EQ(canvas.CountNot(canvas.background()), 0);
        EXPECT_TRUE(canvas.GuardsIntact());
    }
}

// A 3x3 picture's centre pixel spans half a pixel either side of its centre.
TEST(DrawRotated, HugeScaleFillsTheScreenWithTheCentrePixel) {
    const Picture picture = PictureOf({"RGB", "YCW", "KOR"}, PixelFormat::Rgb565);
    // At 1e6 the centre pixel 'C' already spans a million screen pixels, so it covers the canvas.
    // With the largest double, multiplying by anything above 1 overflows to infinity.
    for (double scale : {1e6, 1e12, 1e300, -1e300, std::numeric_limits<double>::max()}) {
        for (double angle : {0.0, 0.7, 1e300}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " angle " << angle);
            Canvas canvas(12, 9, PixelFormat::Rgb565);
            DrawRotatedPicture(canvas.frame(), picture, At(6.3, 4.2, scale, angle));
            EXPECT_EQ(canvas.CountNot(FromXrgb(PixelFormat::Rgb565, XrgbOf('C'))), 0);
            EXPECT_TRUE(canvas.GuardsIntact());
        }
    }
}

// Shrunk below a pixel, the picture shows at most the one pixel whose centre
// its centre sits on.
TEST(DrawRotated, TinyScaleShowsAtMostThePixelUnderTheCentre) {
    const Picture picture = PictureOf({"RGB", "YCW", "KOR"}, PixelFormat::Xrgb8888);
    // The reciprocals of 1e-320 and of the smallest double overflow to infinity. Multiplying a
    // zero offset by infinity gives NaN, while dividing zero by the scale still gives zero.
    for (double scale : {1e-9, 1e-300, 1e-320, -1e-320, std::numeric_limits<double>::denorm_min()}) {
        for (double angle : {0.0, 0.7, 1e300}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " angle " << angle);
            Canvas onCentre(12, 9, PixelFormat::Xrgb8888);
            // (6.5, 4.5) is exactly the centre of screen pixel (6, 4), so its offset is zero and
            // it maps to (1.5, 1.5), the middle of 'C', whatever the scale or angle.
            DrawRotatedPicture(onCentre.frame(), picture, At(6.5, 4.5, scale, angle));
            EXPECT_EQ(onCentre.CountNot(onCentre.background()), 1);
            EXPECT_EQ(onCentre.At(6, 4), XrgbOf('C'));
            EXPECT_TRUE(onCentre.GuardsIntact());

            Canvas offCentre(12, 9, PixelFormat::Xrgb8888);
            // (6, 4) is a corner shared by four pixels. Their centres are half a pixel away on
            // each axis, which is far outside the picture once divided by such a scale.
            DrawRotatedPicture(offCentre.frame(), picture, At(6, 4, scale, angle));
            EXPECT_EQ(offCentre.CountNot(offCentre.background()), 0);
            EXPECT_TRUE(offCentre.GuardsIntact());
        }
    }
}

// Centres far away, alone or with scales that bring the picture back into view.
TEST(DrawRotated, FarCentresStaySane) {
    const Picture picture = PictureOf({"RGB", "YCW", "KOR"}, PixelFormat::Xrgb8888);
    const double big = std::numeric_limits<double>::max();
    // In the last case the tiny scale makes the offset even larger in picture pixels: the division
    // overflows to infinity.
    const RotatedDraw nothing[] = {At(1e300, 4, 1, 0), At(4, -1e300, 50, 1), At(-big, big, 3, 2),
                                   At(big, big, 1e-300, 0.2)};
    for (const RotatedDraw& how : nothing) {
        Canvas canvas(12, 9, PixelFormat::Xrgb8888);
        DrawRotatedPicture(canvas.frame(), picture, how);
        EXPECT_EQ(canvas.CountNot(canvas.background()), 0);
        EXPECT_TRUE(canvas.GuardsIntact());
    }
    // Far off, but large enough to reach back: every pixel is some picture pixel.
    const RotatedDraw reaching[] = {At(1e9, 4, 1e9, 0.1), At(-big / 2, big / 2, big, 0.3)};
    // In the first case the offset of about -1e9 divided by the scale 1e9 is about -1 picture
    // pixel, so the canvas falls near (0.5, 1.6). In the second it falls near (1.8, 0.9). Both
    // points are inside the 3 by 3 picture.
    for (const RotatedDraw& how : reaching) {
        Canvas canvas(12, 9, PixelFormat::Xrgb8888);
        DrawRotatedPicture(canvas.frame(), picture, how);
        for (const std::string& row : canvas.Letters()) {
            // A '.' would mean the background shows through, and a '?' a colour that is not in the
            // palette.
            EXPECT_EQ(row.find_first_of(".?"), std::string::npos) << row;
        }
        EXPECT_TRUE(canvas.GuardsIntact());
    }
}

TEST(DrawRotated, MismatchedOrBrokenInputsDrawNothing) {
    Picture wrongFormat = PictureOf({"RG"}, PixelFormat::Rgb565);
    Picture empty;
    Picture shortPixels = PictureOf({"RG"}, PixelFormat::Xrgb8888);
    // Two pixels at 4 bytes need 8 bytes, so the second pixel has no data although the width still
    // claims it.
    shortPixels.pixels.resize(4);
    Picture shortAlpha = PictureOf({"RG"}, PixelFormat::Xrgb8888);
    // One opacity value for two pixels. An empty alpha means no opacity at all, but a partly
    // filled one has to be rejected before it is indexed.
    shortAlpha.alpha = {255};
    // Iterates over pointers, so the pictures are used in place without being copied.
    for (const Picture* picture : {&wrongFormat, &empty, &shortPixels, &shortAlpha}) {
        Canvas canvas(4, 4, PixelFormat::Xrgb8888);
        DrawRotatedPicture(canvas.frame(), *picture, At(2, 2, 1, 0));
        EXPECT_EQ(canvas.CountNot(canvas.background()), 0);
        EXPECT_TRUE(canvas.GuardsIntact());
    }
}

}  // namespace
