// Damage tracking: the rectangle each frame reports, a clipped draw against the
// whole one, and the property that matters: after every present the screen, which
// got only what the present handed over, equals a full redraw.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "damage_script.h"
#include "frame_damage.h"
#include "picture.h"
#include "raster.h"

namespace {

// Expected rectangles end at these bounds: a draw that runs past column 64 or row 48 is reported
// only up to the edge.
constexpr int kW = 64;
constexpr int kH = 48;

// A framebuffer together with the memory it points into. Members are initialised in order of
// declaration, so pixels has to stand before fb. A copy of a Target would still have fb pointing
// at the pixels of the one it was copied from.
struct Target {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(kW * kH, 0);
    Framebuffer fb{reinterpret_cast<uint8_t*>(pixels.data()), kW, kH, kW * 4,
                   PixelFormat::Xrgb8888};
};

Picture Square(int side, uint32_t colour) {
    Image image;
    image.width = side;
    image.height = side;
    image.xrgb.assign(static_cast<size_t>(side * side), colour);
    return MakePicture(image, PixelFormat::Xrgb8888, 0xFF00FF, nullptr);
}

// Places a picture by its centre, not its corner: side 8 at (20, 20) and scale 1 covers 16 up to,
// but not including, 24 on both axes.
RotatedDraw At(double x, double y, double scale = 1, double angle = 0) {
    RotatedDraw how;
    how.centreX = x;
    how.centreY = y;
    how.scale = scale;
    how.angle = angle;
    return how;
}

// Frames that draw this share one picture, so in the table a reload of it shows only through the
// generation number passed to Draw.
const Picture kSquare = Square(8, 0x123456);

// One frame as the spinner draws it: clear, background box, the picture.
void SpinnerFrame(FrameDamage& d, Target& t, const RotatedDraw& how, uint64_t generation = 1,
                  uint32_t background = 0x7F7F7F) {
    // Clear and the full-size Fill together cover whatever the last frame left. The cases below
    // that leave them out are the frames "without a cover".
    d.Clear(t.fb);
    d.Fill(t.fb, 0, 0, kW, kH, background, true);
    d.Draw(t.fb, kSquare, 0, generation, how);
}

// The footprint of kSquare at scale 1, unturned: half of its side of 8 each way. It must change
// along with that side. The right and bottom edges are exclusive.
FrameRect SquareAt(int x, int y) { return FrameRect{x - 4, y - 4, x + 4, y + 4}; }

// The frames in before have to be ended with Present, or their drawing would count towards the
// judged frame. The judged one is left open, because the test calls Finish itself to get the
// rectangle.
struct RegionCase {
    const char* name;
    // Draws the frames before the one judged, then the judged one.
    std::function<void(FrameDamage&, Target&)> before;
    std::function<void(FrameDamage&, Target&)> judged;
    FrameRect expected;
};

// Ends a frame whose rectangle is of no interest; what it drew becomes what the next frame is
// compared with.
void Present(FrameDamage& d, Target& t) { d.Finish(t.fb); }

// The result is one rectangle, so it can hold pixels that did not change: the move from (20, 20)
// to (30, 24) joins {16, 16, 24, 24} and {26, 20, 34, 28} into {16, 16, 34, 28}, with the gap
// between them.
const RegionCase kRegionCases[] = {
        RegionCase{"the first frame is whole", [](FrameDamage&, Target&) {},
                   [](FrameDamage& d, Target& t) { SpinnerFrame(d, t, At(20, 20)); },
                   WholeFrame(kW, kH)},
        RegionCase{"the same frame again changes nothing",
                   [](FrameDamage& d, Target& t) { SpinnerFrame(d, t, At(20, 20)); Present(d, t); },
                   [](FrameDamage& d, Target& t) { SpinnerFrame(d, t, At(20, 20)); }, FrameRect{}},
        RegionCase{"a moved picture: its old and new footprints",
                   [](FrameDamage& d, Target& t) { SpinnerFrame(d, t, At(20, 20)); Present(d, t); },
                   [](FrameDamage& d, Target& t) { SpinnerFrame(d, t, At(30, 24)); },
                   Union(SquareAt(20, 20), SquareAt(30, 24))},
        RegionCase{"a reload (new generation) redraws the picture",
                   [](FrameDamage& d, Target& t) { SpinnerFrame(d, t, At(20, 20)); Present(d, t); },
                   [](FrameDamage& d, Target& t) { SpinnerFrame(d, t, At(20, 20), 2); },
                   SquareAt(20, 20)},
        RegionCase{"a reload with a larger picture reaches its new footprint",
                   [](FrameDamage& d, Target& t) { SpinnerFrame(d, t, At(20, 20)); Present(d, t); },
                   [](FrameDamage& d, Target& t) {
                       // Static, so that the picture still exists when the test calls Finish,
                       // after this lambda has returned.
                       static const Picture larger = Square(16, 0x123456);
                       d.Clear(t.fb);
                       d.Fill(t.fb, 0, 0, kW, kH, 0x7F7F7F, true);
                       // Side 16 reaches 8 each way from the centre, so 12 to 28, which also holds
                       // the old 16 to 24.
                       d.Draw(t.fb, larger, 0, 2, At(20, 20));
                   },
                   FrameRect{12, 12, 28, 28}},
        RegionCase{"another background colour is the whole frame",
                   [](FrameDamage& d, Target& t) { SpinnerFrame(d, t, At(20, 20)); Present(d, t); },
                   [](FrameDamage& d, Target& t) { SpinnerFrame(d, t, At(20, 20), 1, 0x101010); },
                   WholeFrame(kW, kH)},
        RegionCase{"a picture gone: its old footprint",
                   [](FrameDamage& d, Target& t) { SpinnerFrame(d, t, At(20, 20)); Present(d, t); },
                   [](FrameDamage& d, Target& t) {
                       // The same background as before and no picture: only the pixels the square
                       // had covered look different.
                       d.Clear(t.fb);
                       d.Fill(t.fb, 0, 0, kW, kH, 0x7F7F7F, true);
                   },
                   SquareAt(20, 20)},
        RegionCase{"a picture at scale 0 draws nothing and changes nothing",
                   [](FrameDamage& d, Target& t) {
                       // At scale 0 neither frame has a footprint, so the change of centre leaves
                       // nothing to report.
                       SpinnerFrame(d, t, At(20, 20, 0));
                       Present(d, t);
                   },
                   [](FrameDamage& d, Target& t) { SpinnerFrame(d, t, At(40, 30, 0)); },
                   FrameRect{}},
        RegionCase{"drawing before the frame's cover: only where it touched",
                   [](FrameDamage& d, Target& t) { SpinnerFrame(d, t, At(20, 20)); Present(d, t); },
                   [](FrameDamage& d, Target& t) {
                       // The background fill hides this square again before the present, yet its
                       // area is still expected in the report. The picture lies clear of it, at 16
                       // to 24, and adds nothing.
                       d.Fill(t.fb, 0, 0, 10, 10, 0xFF0000, true);
                       SpinnerFrame(d, t, At(20, 20));
                   },
                   FrameRect{0, 0, 10, 10}},
        RegionCase{"no drawing at all changes nothing",
                   [](FrameDamage& d, Target& t) { SpinnerFrame(d, t, At(20, 20)); Present(d, t); },
                   [](FrameDamage&, Target&) {}, FrameRect{}},
        RegionCase{"a frame without a cover: what it touched",
                   [](FrameDamage& d, Target& t) { SpinnerFrame(d, t, At(20, 20)); Present(d, t); },
                   [](FrameDamage& d, Target& t) {
                       // The two boxes join into one rectangle from (2, 3), and the part of the
                       // second beyond the frame is cut off at kW and kH.
                       d.Fill(t.fb, 2, 3, 6, 9, 0xFF0000, true);
                       d.Fill(t.fb, 50, 40, 70, 60, 0x00FF00, false);
                   },
                   FrameRect{2, 3, kW, kH}},
        RegionCase{"after a frame without a cover the next one is whole",
                   [](FrameDamage& d, Target& t) {
                       SpinnerFrame(d, t, At(20, 20));
                       Present(d, t);
                       // This leaves the screen holding a mix of two frames, so the next is
                       // expected whole even though it repeats the first one exactly.
                       d.Fill(t.fb, 2, 3, 6, 9, 0xFF0000, true);
                       Present(d, t);
                   },
                   [](FrameDamage& d, Target& t) { SpinnerFrame(d, t, At(20, 20)); },
                   WholeFrame(kW, kH)},
        RegionCase{"after Forget the frame is whole",
                   [](FrameDamage& d, Target& t) {
                       SpinnerFrame(d, t, At(20, 20));
                       Present(d, t);
                       // Without Forget this would be the "same frame again" case, with an empty
                       // rectangle.
                       d.Forget();
                   },
                   [](FrameDamage& d, Target& t) { SpinnerFrame(d, t, At(20, 20)); },
                   WholeFrame(kW, kH)},
        RegionCase{"another target is whole",
                   [](FrameDamage& d, Target& t) { SpinnerFrame(d, t, At(20, 20)); Present(d, t); },
                   [](FrameDamage& d, Target& t) {
                       // The new vector is built while the old one still holds its memory, so the
                       // address is sure to differ.
                       t.pixels = std::vector<uint32_t>(kW * kH, 0);  // new memory
                       // Until this line fb points into memory that the assignment above has
                       // freed, so it must come before any drawing.
                       t.fb.pixels = reinterpret_cast<uint8_t*>(t.pixels.data());
                       SpinnerFrame(d, t, At(20, 20));
                   },
                   WholeFrame(kW, kH)},
};

TEST(DamageRegion, EachCaseReportsTheChangedRectangle) {
    for (const RegionCase& c : kRegionCases) {
        // A fresh tracker and target for each case, so no case depends on the ones before it.
        FrameDamage damage;
        Target target;
        c.before(damage, target);
        c.judged(damage, target);
        const FrameRect got = damage.Finish(target.fb);
        EXPECT_EQ(got, c.expected) << c.name << ": got {" << got.x0 << ", " << got.y0 << ", "
                                   << got.x1 << ", " << got.y1 << "}";
    }
}

TEST(RotatedClip, EveryPieceMatchesTheWholeDrawAndTheFootprintHoldsIt) {
    // A fixed seed, so that a failing round comes up again on the next run of the same build.
    std::mt19937 random(15);
    Image image;
    image.width = 7;
    image.height = 5;
    // All 35 colours differ and no channel overflows into the next (the last is 0x4274A6), so a
    // pixel sampled from the wrong place shows.
    for (uint32_t i = 0; i < 35; ++i) image.xrgb.push_back(0x203040u + 0x010203u * i);
    std::vector<uint8_t> opacity(35);
    // Wraps at 256, so the opacities jump about: 0, 37, 74 up to 222, then 3.
    for (size_t i = 0; i < opacity.size(); ++i) opacity[i] = static_cast<uint8_t>(i * 37);
    const Picture plain = MakePicture(image, PixelFormat::Xrgb8888, 0xFF00FF, nullptr);
    const Picture blended = MakePicture(image, PixelFormat::Xrgb8888, 0xFF00FF, &opacity);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int round = 0; round < 3000; ++round) {
        const Picture& picture = round % 2 == 0 ? plain : blended;
        // The centres run from -13 to 76 and from -11 to 58, so some pictures lie partly or wholly
        // outside the frame. The scale runs from -2.7 to 6.3, negative ones included, and the
        // angle a little past a full turn. The order in which the arguments are evaluated is left
        // to the compiler, so the same seed can give other rounds elsewhere.
        RotatedDraw how = At(std::floor(unit(random) * 90 - 13), std::floor(unit(random) * 70 - 11),
                             (unit(random) - 0.3) * 9, unit(random) * 7);
        how.mirrored = round % 3 == 0;
        Target whole, pieces;
        for (size_t i = 0; i < whole.pixels.size(); ++i)
            whole.pixels[i] = pieces.pixels[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
        // Taken before the draw, to tell later which pixels it changed.
        const std::vector<uint32_t> before = whole.pixels;
        DrawRotatedPicture(whole.fb, picture, how);
        // Four pieces split at a random point, drawn in a random order.
        const int sx = static_cast<int>(unit(random) * kW);
        const int sy = static_cast<int>(unit(random) * kH);
        // The pieces meet without gap or overlap, because right and bottom edges are exclusive. An
        // overlap would blend a translucent pixel twice. A split at 0 makes some pieces empty,
        // which must then draw nothing.
        const FrameRect parts[] = {
            {0, 0, sx, sy}, {sx, 0, kW, sy}, {0, sy, sx, kH}, {sx, sy, kW, kH}};
        // The order is a rotation that starts one piece further each round: round 6 draws pieces
        // 2, 3, 0, 1.
        for (int i = 0; i < 4; ++i)
            DrawRotatedPicture(pieces.fb, picture, how, parts[(i + round) % 4]);
        ASSERT_EQ(whole.pixels, pieces.pixels) << "round " << round;
        // Checked in one direction only: the footprint may be larger than what was drawn, but no
        // changed pixel may lie outside it.
        const FrameRect reach = RotatedFootprint(kW, kH, picture, how);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (whole.pixels[y * kW + x] != before[y * kW + x]) {
                    ASSERT_TRUE(x >= reach.x0 && x < reach.x1 && y >= reach.y0 && y < reach.y1)
                        << "round " << round << ": (" << x << ", " << y
                        << ") outside the footprint";
                }
    }
}

// A quarter turn at scale 2.5 puts a picture's edges on pixel centres, where the
// rounding of each product decides whether a row is drawn. The footprint works
// the rows out apart from the draw and must decide each one the same way; a
// compiler free to fuse multiply and add in one place and not the other (as on
// arm64) has them disagree here.
TEST(RotatedClip, TheFootprintHoldsEveryPixelOfATurnWhoseEdgesFallOnPixelCentres) {
    constexpr double kQuarter = 1.57079632679489661923;
    struct EdgeCase {
        int width, height;
        double scale, angle;
        bool mirrored;
    };
    // After a quarter turn the height on screen is the width times 2.5. A width of 6 gives 15, so
    // with the centre at row 9 the top edge is at 1.5, just the centre of pixel row 1. A width of
    // 2 gives 5 and lands on a half in the same way.
    const EdgeCase cases[] = {
        {6, 3, 2.5, kQuarter, false},      {6, 3, -2.5, kQuarter, true},
        {6, 8, 2.5, kQuarter, false},      {6, 8, -2.5, 3 * kQuarter, true},
        {2, 8, -2.5, 3 * kQuarter, false}, {2, 3, 2.5, kQuarter, true},
    };
    for (const EdgeCase& c : cases) {
        Image image;
        image.width = c.width;
        image.height = c.height;
        // No colour is 0, the value a new Target is filled with, so a pixel left undrawn cannot
        // pass for a drawn one.
        for (uint32_t i = 0; i < static_cast<uint32_t>(c.width * c.height); ++i)
            image.xrgb.push_back(0x300000u + i);
        const Picture picture = MakePicture(image, PixelFormat::Xrgb8888, 0xFF00FF, nullptr);
        // Centres from 3 to 45, so the taller pictures are also cut by the top and bottom of the
        // frame.
        for (int cy = 3; cy < kH; cy += 3) {
            RotatedDraw how = At(30, cy, c.scale, c.angle);
            how.mirrored = c.mirrored;
            Target whole, clipped;
            DrawRotatedPicture(whole.fb, picture, how);
            const FrameRect reach = RotatedFootprint(kW, kH, picture, how);
            // Clipped to its own footprint, the draw must lose nothing; a row the footprint
            // wrongly leaves out stays 0 here.
            DrawRotatedPicture(clipped.fb, picture, how, reach);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    ASSERT_EQ(whole.pixels[y * kW + x], clipped.pixels[y * kW + x])
                        << c.width << " x " << c.height << " at scale " << c.scale
                        << " centred on (30, " << cy << "): (" << x << ", " << y
                        << ") drawn but outside the footprint {" << reach.x0 << ", " << reach.y0
                        << ", " << reach.x1 << ", " << reach.y1 << "}";
        }
    }
}

// Random scripts of frames, reloads, exposes and rebuilds (damage_script.h).
TEST(DamageProperty, TheScreenAfterEveryPresentIsAFullRedraw) {
    std::mt19937 random(20261217);
    for (int script = 0; script < 1500; ++script) {
        // Between 64 and 1563 bytes, so the write to bytes[1] below is always within the script.
        std::vector<uint8_t> bytes(static_cast<size_t>(64 + random() % 1500));
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        // A few at the real frame size; most smaller, for more frames a second.
        if (script % 50 == 0) bytes[1] = 255;
        std::string why;
        // The script number names the failing run, but its bytes come from the one generator, so
        // reaching it again means generating those before it too.
        ASSERT_TRUE(RunDamageScript(bytes.data(), bytes.size(), &why)) << "script " << script
                                                                        << ": " << why;
    }
}

}  // namespace
