// The damage script (damage_script.h).
#include "damage_script.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "frame_damage.h"
#include "picture.h"
#include "pixel_format.h"
#include "raster.h"

namespace {

// Turns the input bytes into choices. Past the end it yields zeros, so a frame cut short by the
// end of input is still completed and compared. The data is borrowed and must outlive the object.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Done() const { return at_ >= size_; }
    uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
    int Between(int lo, int hi) {  // lo..hi inclusive
        const int span = hi - lo + 1;
        // Two bytes allow ranges wider than 256. With a raw value of 200, Between(1, 80) returns 1
        // + 200 % 80 = 41; exhausted input gives lo, which must not exceed hi.
        const int raw = (Next() << 8) | Next();
        return lo + raw % span;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

constexpr double kPi = 3.14159265358979323846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Zero, negative, huge, infinite and NaN scales stand among the ordinary ones, so that degenerate
// sizes reach the tracker and the reference alike.
const double kScales[] = {0,    0.25, 0.5, 1,   1.5, 2,    3,    -1,      -2.5,   1e-3,
                          7.3,  40,   1e9, 0.7, -0.4, kNaN, kInf, 1.0 / 3, 0.9999, 12};

// A frame's pixels, packed, with its own memory.
struct Canvas {
    std::vector<uint8_t> bytes;
    Framebuffer fb;
    Canvas(int width, int height, PixelFormat format) {
        const int bpp = BytesPerPixel(format);
        bytes.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * bpp, 0);
        // Points into the vector's memory, so a copied Canvas would still draw into the original's
        // pixels. The rebuild below copies only the bytes for that reason.
        fb = Framebuffer{bytes.data(), width, height, width * bpp, format};
    }
};

void CopyPart(const Framebuffer& from, Framebuffer& to, const FrameRect& part) {
    // Clipping keeps memcpy inside the buffers. Both frames must have the same size and format, as
    // only the source's are consulted.
    const FrameRect r = Intersect(part, WholeFrame(from.width, from.height));
    if (IsEmpty(r)) return;
    const int bpp = BytesPerPixel(from.format);
    for (int y = r.y0; y < r.y1; ++y)
        std::memcpy(to.pixels + static_cast<size_t>(y) * to.pitch + static_cast<size_t>(r.x0) * bpp,
                    from.pixels + static_cast<size_t>(y) * from.pitch +
                        static_cast<size_t>(r.x0) * bpp,
                    static_cast<size_t>(r.x1 - r.x0) * bpp);
}

// The first differing pixel, or false.
bool Differs(const Framebuffer& a, const Framebuffer& b, int* x, int* y) {
    const int bpp = BytesPerPixel(a.format);
    for (int row = 0; row < a.height; ++row) {
        const uint8_t* pa = a.pixels + static_cast<size_t>(row) * a.pitch;
        const uint8_t* pb = b.pixels + static_cast<size_t>(row) * b.pitch;
        // Whole rows are compared first; the search for the pixel runs only in a row known to
        // differ.
        if (std::memcmp(pa, pb, static_cast<size_t>(a.width) * bpp) == 0) continue;
        for (int col = 0; col < a.width; ++col) {
            if (std::memcmp(pa + col * bpp, pb + col * bpp, static_cast<size_t>(bpp)) != 0) {
                *x = col;
                *y = row;
                return true;
            }
        }
    }
    return false;
}

uint32_t Colour(Bytes& in, PixelFormat format) {
    static const uint32_t kColours[] = {0x000000, 0xFF00FF, 0xFFFFFF, 0x7F7F7F, 0xDC1414,
                                        0x14DC14, 0x1414DC, 0xF902FA, 0x102030};
    const uint8_t pick = in.Next();
    // Bytes below 200 pick from the table, so a few colours recur often, among them the pictures'
    // key colour 0xFF00FF: a byte of 10 takes entry 10 % 9 = 1.
    const uint32_t xrgb = pick < 200 ? kColours[pick % 9]
                                     : (static_cast<uint32_t>(in.Next()) << 16) |
                                           (static_cast<uint32_t>(in.Next()) << 8) | in.Next();
    return PackColour(format, static_cast<int>(xrgb >> 16), static_cast<int>((xrgb >> 8) & 0xFF),
                      static_cast<int>(xrgb & 0xFF));
}

Picture MakeRandomPicture(Bytes& in, PixelFormat format) {
    Image image;
    image.width = in.Between(1, 9);
    image.height = in.Between(1, 9);
    for (int i = 0; i < image.width * image.height; ++i) {
        const uint8_t pick = in.Next();
        // Multiples of 5 give the key colour. The others cannot equal it, as their green and blue
        // match: 7 gives 0x370707. The largest red is 0xC7 + 0x30 = 0xF7, so nothing carries out
        // of the byte.
        image.xrgb.push_back(pick % 5 == 0 ? 0xFF00FF : 0x010101u * (pick % 200) + 0x300000u);
    }
    std::vector<uint8_t> opacity;
    if (in.Next() % 3 == 0)
        for (int i = 0; i < image.width * image.height; ++i) {
            const uint8_t pick = in.Next();
            // The last case leaves values from 2 to 254, so it is partial opacity each time.
            opacity.push_back(pick % 3 == 0 ? 0 : pick % 3 == 1 ? 255 : pick);
        }
    return MakePicture(image, format, 0xFF00FF, opacity.empty() ? nullptr : &opacity);
}

// What the program last loaded under one handle; reloads keep the address.
struct Loaded {
    Picture picture;
    uint64_t generation = 0;
};

// Every operation in full, as the kit drew before it tracked anything.
void DrawInFull(Framebuffer& target, const DrawOp& op) {
    switch (op.kind) {
        case DrawOpKind::Clear: ClearFrame(target); return;
        case DrawOpKind::Fill: FillRect(target, op.x1, op.y1, op.x2, op.y2, op.colour); return;
        case DrawOpKind::Outline:
            // Without this check an empty box could still get edges, since each edge is one pixel
            // wide and placed from a single side.
            if (op.x2 <= op.x1 || op.y2 <= op.y1) return;
            FillRect(target, op.x1, op.y1, op.x2, op.y1 + 1, op.colour);
            FillRect(target, op.x1, op.y2 - 1, op.x2, op.y2, op.colour);
            FillRect(target, op.x1, op.y1, op.x1 + 1, op.y2, op.colour);
            FillRect(target, op.x2 - 1, op.y1, op.x2, op.y2, op.colour);
            return;
        case DrawOpKind::Picture: DrawRotatedPicture(target, *op.picture, op.how); return;
    }
}

}  // namespace

// Pixels carry over from one present to the next in all three frames, so a missed update stays
// visible until something covers it. Input that holds no frame returns true, and why is written
// only on a mismatch.
bool RunDamageScript(const uint8_t* data, size_t size, std::string* why) {
    Bytes in(data, size);
    const PixelFormat format = in.Next() % 2 == 0 ? PixelFormat::Xrgb8888 : PixelFormat::Rgb565;
    const uint8_t sizeByte = in.Next();
    // The size byte only chooses between the fixed large frame and a small one, whose sides are
    // read separately.
    const int width = sizeByte == 255 ? 640 : in.Between(1, 80);
    const int height = sizeByte == 255 ? 480 : in.Between(1, 60);

    auto back = std::make_unique<Canvas>(width, height, format);
    Canvas screen(width, height, format);
    Canvas reference(width, height, format);
    // The window starts with whatever the display had there.
    std::memset(screen.bytes.data(), 0x5A, screen.bytes.size());
    bool wholeDue = true;  // the first present sends everything

    // Shared by both handles, so no two loads carry the same number.
    uint64_t generations = 0;
    Loaded pictures[2];
    for (Loaded& p : pictures) {
        p.picture = MakeRandomPicture(in, format);
        p.generation = ++generations;
    }

    FrameDamage damage;
    int frame = 0;
    // The limit bounds the running time on long input.
    for (int step = 0; step < 400 && !in.Done(); ++step) {
        const uint8_t kind = in.Next() % 10;
        if (kind == 7) {  // a picture reloaded, perhaps at another size
            Loaded& p = pictures[in.Next() % 2];
            p.picture = MakeRandomPicture(in, format);
            // The picture is overwritten in place, so its address cannot reveal the change; the
            // new number does.
            p.generation = ++generations;
            continue;
        }
        if (kind == 8) {  // part of the window uncovered: the screen there is garbage
            std::memset(screen.bytes.data(), in.Next(), screen.bytes.size());
            // The tracker is not told. The flag stays set through further events until the next
            // present sends the whole frame.
            wholeDue = true;
            continue;
        }
        if (kind == 9) {  // a rebuild: new surfaces carrying the frame over
            auto fresh = std::make_unique<Canvas>(width, height, format);
            // Both vectors have the same length, so the assignment reuses the memory that
            // fresh->fb points to. The reference stays as it is: the frame carried over must still
            // equal it.
            fresh->bytes = back->bytes;
            back = std::move(fresh);
            damage.Forget();
            std::memset(screen.bytes.data(), 0xC3, screen.bytes.size());
            wholeDue = true;
            continue;
        }
        // A frame: a few operations, then present.
        const int count = in.Next() % 6;
        for (int i = 0; i < count; ++i) {
            DrawOp op;
            const uint8_t what = in.Next() % 8;
            // Read for every kind of operation, even one that ignores them. Corners may lie up to
            // 8 pixels outside the frame, and the second may come before the first, which gives an
            // empty or inverted box.
            const int x1 = in.Between(-8, width + 8), y1 = in.Between(-8, height + 8);
            const int x2 = in.Between(-8, width + 8), y2 = in.Between(-8, height + 8);
            if (what == 0) {
                op.kind = DrawOpKind::Clear;
                damage.Clear(back->fb);
            } else if (what == 1 || what == 2) {
                // Often the whole frame, as a pass of the spinner begins.
                const bool whole = what == 1;
                op.kind = DrawOpKind::Fill;
                op.x1 = whole ? 0 : x1;
                op.y1 = whole ? 0 : y1;
                op.x2 = whole ? width : x2;
                op.y2 = whole ? height : y2;
                op.colour = Colour(in, format);
                damage.Fill(back->fb, op.x1, op.y1, op.x2, op.y2, op.colour, true);
            } else if (what == 3) {
                op.kind = DrawOpKind::Outline;
                op.x1 = x1;
                op.y1 = y1;
                op.x2 = x2;
                op.y2 = y2;
                op.colour = Colour(in, format);
                damage.Fill(back->fb, x1, y1, x2, y2, op.colour, false);
            } else {
                const int handle = in.Next() % 2;
                op.kind = DrawOpKind::Picture;
                op.picture = &pictures[handle].picture;
                op.how.centreX = x1;
                op.how.centreY = y1;
                op.how.scale = kScales[in.Next() % (sizeof kScales / sizeof kScales[0])];
                const uint8_t turn = in.Next();
                // Steps of pi / 32, 64 to a full turn, with a small offset from 128 up: 144 gives
                // 16 * pi / 32 + 0.01, just past a quarter turn.
                op.how.angle = turn == 255 ? std::numeric_limits<double>::quiet_NaN()
                                           : (turn % 64) * kPi / 32 + (turn >= 128 ? 0.01 : 0);
                const uint8_t flags = in.Next();
                op.how.transparent = (flags & 1) != 0;
                op.how.mirrored = (flags & 2) != 0;
                damage.Draw(back->fb, *op.picture, handle, pictures[handle].generation, op.how);
            }
            // The two frames are compared only after Finish, so the tracker may put off its
            // drawing until then.
            DrawInFull(reference.fb, op);
        }
        const FrameRect changed = damage.Finish(back->fb);
        ++frame;
        // When no full send is due, a rectangle that is too small leaves old pixels on the screen,
        // which the second comparison finds.
        const FrameRect sent = wholeDue ? WholeFrame(width, height) : changed;
        CopyPart(back->fb, screen.fb, sent);
        wholeDue = false;
        int x = 0, y = 0;
        // Checked first to tell wrong drawing from a wrong rectangle: once the back buffer
        // matches, a screen mismatch can only come from pixels that were not sent.
        if (Differs(back->fb, reference.fb, &x, &y)) {
            *why = "frame " + std::to_string(frame) + ": the back buffer differs from a full "
                   "redraw at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            return false;
        }
        if (Differs(screen.fb, reference.fb, &x, &y)) {
            *why = "frame " + std::to_string(frame) +
                   ": the screen differs from a full redraw at (" +
                   std::to_string(x) + ", " + std::to_string(y) + "); changed was {" +
                   std::to_string(changed.x0) + ", " + std::to_string(changed.y0) + ", " +
                   std::to_string(changed.x1) + ", " + std::to_string(changed.y1) + "}";
            return false;
        }
    }
    return true;
}
