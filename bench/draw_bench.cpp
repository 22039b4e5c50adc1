// Drawing micro-benchmarks: one pass of the spinner's drawing (clear, full-area
// box, rotated picture) into a 640 x 480 buffer in memory, across formats,
// picture sizes, scales and odd angles; and decoding a large BMP from memory.
// No window and no present: the cost of getting pixels to the screen is measured
// by run_bench.sh, not here.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framebuffer.h"
#include "image.h"
#include "image_decode.h"
#include "picture.h"
#include "pixel_format.h"
#include "raster.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Serves both as the field MakeTestImage paints and as the key given to MakePicture; if the two
// differed, the field would no longer match the key.
constexpr uint32_t kMagenta = 0xFF00FF;
constexpr double kRadiansPerDegree = 0.017453293005625408;

// A magenta field with a disc of colour bands in it, so the colour key has work
// to do on roughly a fifth of the pixels.
Image MakeTestImage(int width, int height)
{
    Image image;
    image.width = width;
    image.height = height;
    image.xrgb.assign(static_cast<size_t>(width) * static_cast<size_t>(height), kMagenta);
    const double cx = width / 2.0;
    const double cy = height / 2.0;
    const double radius = 0.45 * std::min(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            if (dx * dx + dy * dy > radius * radius) continue;
            // The sum wraps at 256. Green stays at 0x80 while magenta has none, so no disc pixel
            // can equal the key: x = 10, y = 20 gives band 130 and the pixel 0x82807D.
            const uint32_t band = static_cast<uint32_t>(x * 7 + y * 3) & 0xFFu;
            image.xrgb[static_cast<size_t>(y) * static_cast<size_t>(width) +
                       static_cast<size_t>(x)] = (band << 16) | (0x80u << 8) | (255u - band);
        }
    }
    return image;
}

// Builds each picture once per side and format and keeps it until the program ends, so the
// returned reference stays valid. The map has no lock; the benchmarks here are registered without
// extra threads.
const Picture& TestPicture(int side, PixelFormat format)
{
    static std::map<std::pair<int, PixelFormat>, std::unique_ptr<Picture>> cache;
    auto& slot = cache[{side, format}];
    if (!slot) {
        const Image image = MakeTestImage(side, side);
        slot = std::make_unique<Picture>(MakePicture(image, format, kMagenta, nullptr));
    }
    return *slot;
}

struct Screen {
    std::vector<uint8_t> memory;
    Framebuffer frame;

    // frame points into memory, so a Screen must not be copied: the copy's frame would still draw
    // into the original's buffer.
    explicit Screen(PixelFormat format)
        : memory(static_cast<size_t>(kWidth) * kHeight * static_cast<size_t>(BytesPerPixel(format)))
    {
        frame.pixels = memory.data();
        frame.width = kWidth;
        frame.height = kHeight;
        frame.pitch = kWidth * BytesPerPixel(format);
        frame.format = format;
    }
};

enum class AngleKind { Turning, NotANumber, Infinite };

struct PassCase {
    PixelFormat format;
    int side;  // 0: no picture, only the clear and the box
    double scale;
    AngleKind angle;
};

// What stands before the loop is not timed. The library may call this several times to settle on
// an iteration count, which is why the picture comes from TestPicture's cache.
void RunPass(benchmark::State& state, PassCase how)
{
    Screen screen(how.format);
    const Picture* picture = how.side > 0 ? &TestPicture(how.side, how.format) : nullptr;
    const uint32_t grey = PackColour(how.format, 127, 127, 127);
    RotatedDraw draw;
    draw.centreX = 320;
    draw.centreY = 240;
    draw.scale = how.scale;
    int degrees = 0;
    for (auto _ : state) {
        switch (how.angle) {
        case AngleKind::Turning: draw.angle = degrees * kRadiansPerDegree; break;
        case AngleKind::NotANumber: draw.angle = std::numeric_limits<double>::quiet_NaN(); break;
        case AngleKind::Infinite: draw.angle = std::numeric_limits<double>::infinity(); break;
        }
        // Runs from 0 up to 360, then back to 1, so 0 occurs only in the first iteration of a call
        // and the cycle is 360 angles long.
        degrees = degrees >= 360 ? 1 : degrees + 1;
        ClearFrame(screen.frame);
        FillRect(screen.frame, 0, 0, kWidth, kHeight, grey);
        if (picture) DrawRotatedPicture(screen.frame, *picture, draw);
        // Makes the buffer count as read after each pass; otherwise the compiler could drop pixel
        // writes nobody looks at.
        benchmark::DoNotOptimize(screen.memory.data());
        benchmark::ClobberMemory();
    }
}

std::string ScaleName(double scale)
{
    char text[32];
    // %g keeps extreme scales readable in the names: 1e6 becomes 1e+06 and 1e-9 becomes 1e-09,
    // where a fixed six decimals would print 0.000000.
    std::snprintf(text, sizeof text, "%g", scale);
    return text;
}

void Add(const std::string& name, PassCase how)
{
    benchmark::RegisterBenchmark(name.c_str(), RunPass, how)->Unit(benchmark::kMicrosecond);
}

// Registers 24 cases for each format: one without a picture, three sides times seven (five scales,
// two odd angles), and the two equal-size cases at the end.
void RegisterPasses()
{
    const std::pair<PixelFormat, const char*> formats[] = {{PixelFormat::Xrgb8888, "32bit"},
                                                           {PixelFormat::Rgb565, "16bit"}};
    const double scales[] = {0.4, 1, 8, 1e6, 1e-9};
    const int sides[] = {64, 512, 4096};
    for (const auto& [format, formatName] : formats) {
        const std::string prefix = std::string("pass/") + formatName;
        Add(prefix + "/no_picture", PassCase{format, 0, 1, AngleKind::Turning});
        for (int side : sides) {
            const std::string picture = prefix + "/pic" + std::to_string(side);
            for (double scale : scales) {
                Add(picture + "/scale" + ScaleName(scale),
                    PassCase{format, side, scale, AngleKind::Turning});
            }
            Add(picture + "/scale1/angle_nan", PassCase{format, side, 1, AngleKind::NotANumber});
            Add(picture + "/scale1/angle_inf", PassCase{format, side, 1, AngleKind::Infinite});
        }
        // The same 204.8-pixel square on screen from a huge and from a small picture.
        Add(prefix + "/pic4096/scale0.05", PassCase{format, 4096, 0.05, AngleKind::Turning});
        Add(prefix + "/pic64/scale3.2", PassCase{format, 64, 3.2, AngleKind::Turning});
    }
}

void PutLittleEndian(std::vector<uint8_t>& bytes, size_t at, uint32_t value, int count)
{
    // Low byte first: 54 in four bytes is 36 00 00 00 in hex. The caller must keep at + count
    // inside bytes and count at 4 or less, as a shift by 32 is undefined.
    for (int i = 0; i < count; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// A bottom-up 24-bit BMP with a BITMAPINFOHEADER, as common tools write it.
std::vector<uint8_t> MakeBmp24(const Image& image)
{
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 and takes 16.
    const size_t rowBytes = (static_cast<size_t>(image.width) * 3 + 3) & ~size_t{3};
    const size_t pixelBytes = rowBytes * static_cast<size_t>(image.height);
    // 14 bytes of file header and 40 of info header come before the pixels. Zero filling also
    // supplies the row padding and the fields not set below, such as compression 0 for plain
    // pixels.
    std::vector<uint8_t> bytes(54 + pixelBytes, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutLittleEndian(bytes, 2, static_cast<uint32_t>(bytes.size()), 4);
    PutLittleEndian(bytes, 10, 54, 4);
    PutLittleEndian(bytes, 14, 40, 4);
    PutLittleEndian(bytes, 18, static_cast<uint32_t>(image.width), 4);
    PutLittleEndian(bytes, 22, static_cast<uint32_t>(image.height), 4);
    PutLittleEndian(bytes, 26, 1, 2);
    PutLittleEndian(bytes, 28, 24, 2);
    PutLittleEndian(bytes, 34, static_cast<uint32_t>(pixelBytes), 4);
    for (int y = 0; y < image.height; ++y) {
        // A positive height in the header means the bottom row comes first, so y = 0 goes into the
        // last row.
        uint8_t* row = bytes.data() + 54 + rowBytes * static_cast<size_t>(image.height - 1 - y);
        for (int x = 0; x < image.width; ++x) {
            const uint32_t pixel = image.xrgb[static_cast<size_t>(y) * static_cast<size_t>(image.width) +
                                              static_cast<size_t>(x)];
            row[3 * x + 0] = static_cast<uint8_t>(pixel);
            row[3 * x + 1] = static_cast<uint8_t>(pixel >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(pixel >> 16);
        }
    }
    return bytes;
}

void DecodeBmp4096(benchmark::State& state)
{
    const std::vector<uint8_t> file = MakeBmp24(MakeTestImage(4096, 4096));
    const ImageLimits limits;
    for (auto _ : state) {
        // Constructed inside the loop so that each pass also pays for allocating and releasing the
        // pixels.
        Image image;
        std::string why;
        if (!DecodeBmp(file.data(), file.size(), limits, &image, &why)) {
            state.SkipWithError(("DecodeBmp refused the picture: " + why).c_str());
            break;
        }
        benchmark::DoNotOptimize(image.xrgb.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(file.size()));
}

}  // namespace

BENCHMARK(DecodeBmp4096)->Name("load/bmp24/4096x4096")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    RegisterPasses();
    // Takes the flags it knows out of argv, so what remains is unrecognised and ends the run. The
    // passes must be registered before RunSpecifiedBenchmarks looks for them.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
