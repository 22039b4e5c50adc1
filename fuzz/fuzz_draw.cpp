// Fuzzes the software drawing: clear, the filled box at arbitrary corners, and
// the rotated picture at arbitrary scale, angle and centre (raw doubles, so NaN,
// infinities and subnormals come up), for pictures up to 64 x 64 in every pixel
// format, into a framebuffer of up to 640 x 480 with guard bytes around it and
// between its rows. Each result is checked pixel by pixel against a direct
// evaluation of the mapping; pixels whose mapped centre lies within rounding of
// a picture pixel's edge are not judged.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "picture.h"
#include "raster.h"

namespace {

constexpr uint8_t kGuard = 0xA7;
constexpr size_t kGuardBytes = 64;
constexpr int kMaxSide = 64;

// Reads the fixed header, zero-filled past the end of the input.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    template <typename T>
    T Get() {
        // Bytes missing from the input stay 0, so an input of any length gives a full header:
        // three bytes left for a double are followed by five zeros. The copy takes the raw bits,
        // in the machine's byte order.
        uint8_t bytes[sizeof(T)] = {};
        for (size_t i = 0; i < sizeof(T); ++i) {
            bytes[i] = offset_ < size_ ? data_[offset_] : 0;
            // Advances even past the end, so offset_ can exceed size_; Rest and RestSize clamp it
            // before use.
            ++offset_;
        }
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    const uint8_t* Rest() const { return data_ + std::min(offset_, size_); }
    size_t RestSize() const { return size_ - std::min(offset_, size_); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
};

[[noreturn]] void Fault(const char* what, int x, int y, uint32_t got, uint32_t want) {
    std::fprintf(stderr, "%s at (%d, %d): got 0x%08X, want 0x%08X\n", what, x, y, got, want);
    std::abort();
}

struct Target {
    std::vector<uint8_t> memory;
    Framebuffer fb;
    size_t rowBytes = 0;
    size_t bytes = 0;  // per pixel

    // Lays out memory as 64 guard bytes, then height rows of rowBytes plus padding, then 64 guard
    // bytes. All of it starts as kGuard, so the pixels hold that value too until something is
    // drawn. fb points into memory: a copied Target would share the original's pixels.
    Target(int width, int height, int padding, PixelFormat format) {
        bytes = static_cast<size_t>(BytesPerPixel(format));
        rowBytes = static_cast<size_t>(width) * bytes;
        const size_t pitch = rowBytes + static_cast<size_t>(padding);
        memory.assign(kGuardBytes + pitch * static_cast<size_t>(height) + kGuardBytes, kGuard);
        fb.pixels = memory.data() + kGuardBytes;
        fb.width = width;
        fb.height = height;
        fb.pitch = static_cast<int>(pitch);
        fb.format = format;
    }

    uint32_t At(int x, int y) const {
        // Pixels are copied out because rows may start at odd addresses: three 16-bit pixels and
        // padding 5 make a pitch of 11.
        const uint8_t* at = fb.pixels + static_cast<size_t>(y) * static_cast<size_t>(fb.pitch) +
                            static_cast<size_t>(x) * bytes;
        if (bytes == 4) {
            uint32_t v;
            std::memcpy(&v, at, 4);
            return v;
        }
        uint16_t v;
        std::memcpy(&v, at, 2);
        return v;
    }

    void FillAll(uint32_t value) {
        for (int y = 0; y < fb.height; ++y) {
            uint8_t* row = fb.pixels + static_cast<size_t>(y) * static_cast<size_t>(fb.pitch);
            for (int x = 0; x < fb.width; ++x) {
                if (bytes == 4) {
                    std::memcpy(row + static_cast<size_t>(x) * 4, &value, 4);
                } else {
                    const auto v16 = static_cast<uint16_t>(value);
                    std::memcpy(row + static_cast<size_t>(x) * 2, &v16, 2);
                }
            }
        }
    }

    // Everything outside the pixels proper: before, after, and each row's tail.
    void CheckGuards() const {
        const auto intact = [&](const uint8_t* from, size_t count) {
            for (size_t i = 0; i < count; ++i) {
                if (from[i] != kGuard) {
                    std::fprintf(stderr, "guard byte at offset %td overwritten\n",
                                 from + i - memory.data());
                    std::abort();
                }
            }
        };
        const size_t pitch = static_cast<size_t>(fb.pitch);
        intact(memory.data(), kGuardBytes);
        for (int y = 0; y < fb.height; ++y) {
            intact(fb.pixels + static_cast<size_t>(y) * pitch + rowBytes, pitch - rowBytes);
        }
        intact(fb.pixels + pitch * static_cast<size_t>(fb.height), kGuardBytes);
    }
};

// Opacity 1..254: each channel within one step of the exact mix.
bool CloseToBlend(PixelFormat format, uint32_t got, uint32_t src, uint32_t dst, uint32_t a) {
    const ChannelLayout layout = ChannelLayoutOf(format);
    for (int i = 0; i < 3; ++i) {
        const auto channel = [&](uint32_t value) {
            return static_cast<double>((value >> layout.shift[i]) & layout.mask[i]);
        };
        // Compared in the format's own channel steps, so a draw may round down or to nearest: 31
        // over 0 at opacity 128 is 15.56, and 15 or 16 passes while 14 fails. Bits outside the
        // three channels are not compared.
        const double exact = (channel(src) * a + channel(dst) * (255 - a)) / 255.0;
        if (std::fabs(channel(got) - exact) > 1.0) return false;
    }
    return true;
}

uint32_t PictureValue(const Picture& picture, size_t index) {
    if (picture.format == PixelFormat::Xrgb8888) {
        uint32_t v;
        std::memcpy(&v, picture.pixels.data() + index * 4, 4);
        return v;
    }
    uint16_t v;
    std::memcpy(&v, picture.pixels.data() + index * 2, 2);
    return v;
}

// Distance of x from the nearest integer.
double OffGrid(double x) { return std::fabs(x - std::nearbyint(x)); }

// Works backwards from each screen pixel to the picture pixel that should cover it. The target
// must have held background in every pixel before the draw.
void CheckDraw(const Target& target, const Picture& picture, const RotatedDraw& how,
               uint32_t background) {
    const bool finite = std::isfinite(how.scale) && std::isfinite(how.angle) &&
                        std::isfinite(how.centreX) && std::isfinite(how.centreY);
    if (!finite || how.scale == 0) {
        for (int y = 0; y < target.fb.height; ++y) {
            for (int x = 0; x < target.fb.width; ++x) {
                if (target.At(x, y) != background) {
                    Fault("drawn with scale 0 or a non-finite argument", x, y, target.At(x, y),
                          background);
                }
            }
        }
        return;
    }
    const double c = std::cos(how.angle);
    const double s = std::sin(how.angle);
    const double w = picture.width;
    const double h = picture.height;
    for (int y = 0; y < target.fb.height; ++y) {
        for (int x = 0; x < target.fb.width; ++x) {
            // Invert q = scale * R(angle) * d for the pixel centre q.
            const double qx = x + 0.5 - how.centreX;
            const double qy = y + 0.5 - how.centreY;
            // The inverse turn, then the division by scale, measured from the picture's middle.
            // For a 4 x 4 picture at scale 2, angle 0, centre (10, 10), pixel (11, 10) has q =
            // (1.5, 0.5), so u = 2.75 and v = 2.25, which is column 2, row 2. A negative scale
            // flips both signs, a half turn.
            const double u = 0.5 * w + (c * qx + s * qy) / how.scale;
            const double v = 0.5 * h + (c * qy - s * qx) / how.scale;
            // Grows with the numbers that went into u and v, because their rounding error does
            // too. OffGrid is at most 0.5, so once this reaches 0.5 the pixel is not judged at
            // all: with |qx| + |qy| = 300 and scale 1e-9 it is above 300.
            const double tolerance =
                1e-9 * (1.0 + w + h + (std::fabs(qx) + std::fabs(qy)) / std::fabs(how.scale));
            if (!std::isfinite(u) || !std::isfinite(v) || OffGrid(u) <= tolerance ||
                OffGrid(v) <= tolerance) {
                continue;  // on an edge: either answer is right
            }
            const uint32_t got = target.At(x, y);
            // Comes before the conversion to int below, which is undefined for values an int
            // cannot hold.
            if (!(u >= 0 && u < w && v >= 0 && v < h)) {
                if (got != background) Fault("drawn outside the picture", x, y, got, background);
                continue;
            }
            int column = static_cast<int>(std::floor(u));
            // Mirroring swaps columns inside the picture, before the turn: with width 5, column 1
            // reads column 3.
            if (how.mirrored) column = picture.width - 1 - column;
            const size_t index =
                static_cast<size_t>(std::floor(v)) * static_cast<size_t>(picture.width) +
                static_cast<size_t>(column);
            const uint32_t value = PictureValue(picture, index);
            uint32_t want = value;
            // The key is tested before the opacity, on the packed value, so a key pixel shows the
            // background whatever its opacity.
            if (how.transparent && value == picture.key) {
                want = background;
            } else if (!picture.alpha.empty()) {
                const uint32_t a = picture.alpha[index];
                if (a == 0) {
                    want = background;
                } else if (a != 255) {
                    if (!CloseToBlend(picture.format, got, value, background, a)) {
                        // The value reported as wanted is the unmixed picture pixel, not the mix.
                        Fault("blended wrongly", x, y, got, value);
                    }
                    continue;
                }
            }
            if (got != want) Fault("wrong picture pixel", x, y, got, want);
        }
    }
}

void CheckBox(const Target& target, int x1, int y1, int x2, int y2, uint32_t colour,
              uint32_t background) {
    for (int y = 0; y < target.fb.height; ++y) {
        for (int x = 0; x < target.fb.width; ++x) {
            // Right and bottom edges are excluded, and corners in reverse order are not swapped:
            // x1 = 5, x2 = 2 leaves no pixel inside, so the frame must stay all background.
            const bool inside = x >= x1 && x < x2 && y >= y1 && y < y2;
            const uint32_t want = inside ? colour : background;
            if (target.At(x, y) != want) Fault("box", x, y, target.At(x, y), want);
        }
    }
}

}  // namespace

// Input: scale, angle, centre x, centre y (raw doubles); format; flags (1:
// transparent, 2: mirrored, 4: opacity, 8: key from the first pixel, 16: large
// target); picture
// width and height; framebuffer width, height and row padding; box corners (raw
// ints); background seed; then 0x00RRGGBB picture pixels and opacities, repeated
// to fill the picture.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The order and types of the Get calls are the input format; changing them gives stored inputs
    // another meaning. The header takes 61 bytes, and the picture bytes follow.
    Reader in(data, size);
    RotatedDraw how;
    how.scale = in.Get<double>();
    how.angle = in.Get<double>();
    how.centreX = in.Get<double>();
    how.centreY = in.Get<double>();
    const uint8_t formatByte = in.Get<uint8_t>();
    const uint8_t flags = in.Get<uint8_t>();
    const int pictureWidth = 1 + in.Get<uint8_t>() % kMaxSide;
    const int pictureHeight = 1 + in.Get<uint8_t>() % kMaxSide;
    // Mostly small targets, so that most of the time goes to new cases; flag 16
    // allows the whole 640 x 480.
    const bool large = (flags & 16) != 0;
    const int fbWidth = 1 + in.Get<uint16_t>() % (large ? 640 : 128);
    const int fbHeight = 1 + in.Get<uint16_t>() % (large ? 480 : 96);
    const int padding = in.Get<uint8_t>() % 16;
    const auto x1 = in.Get<int32_t>();
    const auto y1 = in.Get<int32_t>();
    const auto x2 = in.Get<int32_t>();
    const auto y2 = in.Get<int32_t>();
    const auto backgroundSeed = in.Get<uint32_t>();

    const PixelFormat format = formatByte % 3 == 0   ? PixelFormat::Xrgb8888
                               : formatByte % 3 == 1 ? PixelFormat::Rgb565
                                                     : PixelFormat::Rgb555;
    how.transparent = (flags & 1) != 0;
    how.mirrored = (flags & 2) != 0;
    const bool withOpacity = (flags & 4) != 0;
    const bool keyFromFirstPixel = (flags & 8) != 0;

    Image image;
    image.width = pictureWidth;
    image.height = pictureHeight;
    const size_t count = static_cast<size_t>(pictureWidth) * static_cast<size_t>(pictureHeight);
    image.xrgb.resize(count);
    std::vector<uint8_t> opacity(withOpacity ? count : 0);
    const uint8_t* rest = in.Rest();
    const size_t restSize = in.RestSize();
    for (size_t i = 0; i < count; ++i) {
        uint32_t pixel = 0;
        if (restSize >= 3) {
            // Wraps over whole triples only, so at + 2 stays inside: with 8 bytes left the modulus
            // is 6 and the pixels start at 0, 3, 0, 3.
            const size_t at = (i * 3) % (restSize - restSize % 3);
            pixel = (uint32_t{rest[at]} << 16) | (uint32_t{rest[at + 1]} << 8) | rest[at + 2];
        }
        image.xrgb[i] = pixel;
        // Steps by 7 from 1 where colours step by 3, so opacity does not simply follow colour: 10
        // bytes give indexes 1, 8, 5. With no bytes left the picture is opaque.
        if (withOpacity) opacity[i] = restSize > 0 ? rest[(i * 7 + 1) % restSize] : 255;
    }
    // Taking the key from the first pixel makes sure that at least one pixel has it; random pixels
    // seldom hit magenta.
    const uint32_t key = keyFromFirstPixel ? image.xrgb[0] : 0xFF00FFu;
    const Picture picture = MakePicture(image, format, key, withOpacity ? &opacity : nullptr);
    // CheckDraw indexes pixels and alpha by these sizes, so a mismatch must stop here before the
    // check itself reads out of bounds.
    if (picture.width != pictureWidth || picture.height != pictureHeight ||
        picture.pixels.size() != count * static_cast<size_t>(BytesPerPixel(format)) ||
        picture.alpha.size() != opacity.size()) {
        std::abort();
    }

    Target target(fbWidth, fbHeight, padding, format);
    const uint32_t background = FromXrgb(format, backgroundSeed);
    // Flipping the lowest bit gives a colour that differs from the background whatever its value
    // and still fits the format.
    const uint32_t boxColour = background ^ 1u;

    // Runs on a frame still full of guard values, so a pixel the clear missed shows up as not 0.
    ClearFrame(target.fb);
    target.CheckGuards();
    CheckBox(target, 0, 0, 0, 0, 0, 0);

    target.FillAll(background);
    FillRect(target.fb, x1, y1, x2, y2, boxColour);
    target.CheckGuards();
    CheckBox(target, x1, y1, x2, y2, boxColour, background);

    // Refilled because the box may have left its colour, and CheckDraw expects a uniform
    // background.
    target.FillAll(background);
    DrawRotatedPicture(target.fb, picture, how);
    target.CheckGuards();
    CheckDraw(target, picture, how, background);
    return 0;
}
