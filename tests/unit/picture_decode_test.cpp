// Whole picture files through the real decoders: PNG and JPEG by SDL2_image under
// any name, formats we do not read, files that are not regular files, and the
// companion opacity file. Fixtures are written by SDL into a temporary folder.
#include "../../kit/shared/picture_decode.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "image_decode.h"

namespace {

namespace fs = std::filesystem;

// Every file that is meant to be read in full has to fit in this, the BMP Suite files included.
constexpr size_t kMaxBytes = size_t{1} << 20;
// Solid 16 x 16 blocks (a whole chroma-subsampled unit) survive JPEG at quality
// 100 almost unchanged, except near their common edge, where the decoder's
// smooth chroma upsampling blends the two colours.
constexpr int kJpegTolerance = 8;
// Compared strictly, so with a middle at column 16 the columns 13 to 19 are skipped.
constexpr int kJpegEdgeMargin = 4;

// Two solid 16 x 16 blocks side by side.
Image TwoBlocks(uint32_t left, uint32_t right, int width = 32, int height = 16) {
    // The split falls at width / 2, so the blocks are 16 x 16 only at the default size; a width of
    // 34 gives two blocks of 17 columns. Pixels are appended row by row, the order that the index
    // y * width + x relies on elsewhere.
    Image image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.xrgb.push_back(x < width / 2 ? left : right);
        }
    }
    return image;
}

// The image's top byte is zero, so the alpha can simply be or-ed into it. The caller owns the
// returned surface and has to free it.
SDL_Surface* ToSurface(const Image& image, uint8_t alpha) {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, image.width, image.height, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < image.height; ++y) {
        // Rows are found through the pitch, in bytes, because SDL may pad a row beyond width * 4.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                y * surface->pitch);
        for (int x = 0; x < image.width; ++x) {
            row[x] = image.xrgb[static_cast<size_t>(y * image.width + x)] |
                     (uint32_t{alpha} << 24);
        }
    }
    return surface;
}

enum class Format { Bmp, Png, PalettePng, Jpeg };

// The format argument picks the encoder and the path's extension is ignored, which is how the
// tests put a PNG under a .bmp name. The alpha reaches the file only for Format::Png: the palette
// is built with 255, and the JPEG and 24-bit BMP have no alpha. A failed assertion here marks the
// test as failed but returns only from this function.
void Save(const Image& image, Format format, const std::string& path, uint8_t alpha = 255) {
    SDL_Surface* surface = ToSurface(image, alpha);
    int result = -1;
    if (format == Format::PalettePng) {
        // An 8-bit surface whose palette holds the image's colours in order of appearance.
        SDL_Surface* indexed = SDL_CreateRGBSurfaceWithFormat(0, image.width, image.height, 8,
                                                              SDL_PIXELFORMAT_INDEX8);
        std::vector<SDL_Color> colours;
        for (int y = 0; y < image.height; ++y) {
            auto* row = static_cast<uint8_t*>(indexed->pixels) + y * indexed->pitch;
            for (int x = 0; x < image.width; ++x) {
                const uint32_t p = image.xrgb[static_cast<size_t>(y * image.width + x)];
                const SDL_Color c = {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                     static_cast<uint8_t>(p), 255};
                // A linear search gives each new colour the next index. For 0xE01020 beside
                // 0x2030D0 the left block becomes 0 and the right one 1. The index is stored in
                // one byte, so an image may have at most 256 colours.
                size_t i = 0;
                while (i < colours.size() && (colours[i].r != c.r || colours[i].g != c.g ||
                                              colours[i].b != c.b)) {
                    ++i;
                }
                if (i == colours.size()) {
                    colours.push_back(c);
                }
                row[x] = static_cast<uint8_t>(i);
            }
        }
        // The pixels already hold their indices, so the palette can be filled in last, once all
        // its colours are known.
        SDL_SetPaletteColors(indexed->format->palette, colours.data(), 0,
                             static_cast<int>(colours.size()));
        result = IMG_SavePNG(indexed, path.c_str());
        SDL_FreeSurface(indexed);
    } else if (format == Format::Png) {
        result = IMG_SavePNG(surface, path.c_str());
    } else if (format == Format::Jpeg) {
        result = IMG_SaveJPG(surface, path.c_str(), 100);
    } else {
        // The conversion drops the alpha channel, so a plain 24-bit BMP is written.
        SDL_Surface* rgb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_BGR24, 0);
        result = SDL_SaveBMP(rgb, path.c_str());
        SDL_FreeSurface(rgb);
    }
    SDL_FreeSurface(surface);
    ASSERT_EQ(result, 0) << SDL_GetError();
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The stream closes when the function returns, so the bytes are in the file before a test
    // reads it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Columns within `margin` of the middle, where the two blocks meet, are skipped.
int MaxChannelError(const Image& a, const Image& b, int margin = 0) {
    // Only pixels that both images have are compared, and column numbers come from the width of a.
    // Callers must therefore check the sizes first, or a shorter image could pass.
    int worst = 0;
    for (size_t i = 0; i < a.xrgb.size() && i < b.xrgb.size(); ++i) {
        const int x = static_cast<int>(i % static_cast<size_t>(a.width));
        if (std::abs(x - a.width / 2) < margin) {
            continue;
        }
        for (int shift : {0, 8, 16}) {
            // Both sides become int before subtracting, so 0x10 - 0x20 is -16 and not a huge
            // unsigned number. The top byte is not looked at here.
            const int d = static_cast<int>((a.xrgb[i] >> shift) & 0xFFu) -
                          static_cast<int>((b.xrgb[i] >> shift) & 0xFFu);
            worst = std::max(worst, std::abs(d));
        }
    }
    return worst;
}

class PictureFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the real name over the X characters, so it needs a string it may change,
        // and dir_ can be set only afterwards. The unique name keeps simultaneous runs apart.
        std::string pattern = (fs::temp_directory_path() / "brelvo-pictures-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // Decoding is tried only after a successful read, so the reason comes from the step that
    // failed.
    bool LoadFile(const std::string& name, Image* image, std::string* why) {
        std::vector<uint8_t> bytes;
        return ReadPictureFile(Path(name), kMaxBytes, &bytes, why) &&
               DecodeImageBytes(bytes.data(), bytes.size(), ImageLimits{}, image, why);
    }

    fs::path dir_;
};

// --- Content, not the name, decides the format ------------------------------------

TEST_F(PictureFiles, PngAndJpegLoadUnderABmpName) {
    const Image expected = TwoBlocks(0xE01020, 0x2030D0);
    const struct {
        Format format;
        int tolerance;
        int margin;
    } cases[] = {{Format::Png, 0, 0},
                 {Format::PalettePng, 0, 0},
                 {Format::Jpeg, kJpegTolerance, kJpegEdgeMargin},
                 {Format::Bmp, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        // Every format is written over the same .bmp path, so the name gives the decoder no hint
        // about which one it has.
        Save(expected, c.format, Path("brelvo.bmp"));
        Image image;
        std::string why;
        ASSERT_TRUE(LoadFile("brelvo.bmp", &image, &why)) << why;
        // The sizes are settled first because MaxChannelError compares only the shared pixels.
        ASSERT_EQ(image.width, expected.width);
        ASSERT_EQ(image.height, expected.height);
        EXPECT_LE(MaxChannelError(image, expected, c.margin), c.tolerance);
        for (uint32_t pixel : image.xrgb) {
            ASSERT_EQ(pixel >> 24, 0u) << "alpha must be dropped";
        }
    }
}

TEST_F(PictureFiles, PngAlphaIsDroppedAndColoursKept) {
    const Image expected = TwoBlocks(0x804020, 0x102030);
    // With an alpha of 0x40, about a quarter, multiplied colours would be plainly wrong: a red of
    // 0x80 would come back near 0x20.
    Save(expected, Format::Png, Path("half.png"), 0x40);
    Image image;
    std::string why;
    ASSERT_TRUE(LoadFile("half.png", &image, &why)) << why;
    EXPECT_EQ(image.xrgb, expected.xrgb);
}

TEST(DecodeImageBytes, OtherFormatsAreRefusedByName) {
    const std::vector<std::vector<uint8_t>> others = {
        {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF,
         ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, ';'},
        {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 1, 2, 3},  // TGA
        {'P', '6', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 1, 2, 3},  // PPM
        {},
    };
    // The last entry is empty, so the decoder may be handed a null pointer with size 0 and must
    // still refuse with a reason.
    for (const auto& bytes : others) {
        Image image;
        std::string why;
        EXPECT_FALSE(DecodeImageBytes(bytes.data(), bytes.size(), ImageLimits{}, &image, &why));
        EXPECT_FALSE(why.empty());
    }
    Image image;
    std::string why;
    // The GIF is decoded once more to check the wording, which must list the formats that are
    // read.
    DecodeImageBytes(others[0].data(), others[0].size(), ImageLimits{}, &image, &why);
    EXPECT_NE(why.find("only BMP, PNG and JPEG"), std::string::npos) << why;
}

// Headers claiming absurd sizes are refused before SDL2_image allocates anything.
TEST(DecodeImageBytes, AbsurdPngAndJpegSizesAreRefusedFromTheHeader) {
    // Width and height are each 0x000186A0, which is 100000. No pixel data follows, so nothing but
    // the header can tell the decoder the size.
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13,
                                'I', 'H', 'D', 'R', 0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0,
                                8, 2, 0, 0, 0, 0, 0, 0, 0};  // 100000 x 100000
    // 16000 x 16000
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x3E, 0x80,
                                       0x3E, 0x80, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9};
    // In the JPEG, the bytes 0x3E80 give 16000 for each side. Both refusals must mention the
    // limit, because a complaint about damaged data would mean that the size check had not come
    // first.
    for (const auto* bytes : {&png, &jpeg}) {
        Image image;
        std::string why;
        EXPECT_FALSE(DecodeImageBytes(bytes->data(), bytes->size(), ImageLimits{}, &image, &why));
        EXPECT_NE(why.find("limit"), std::string::npos) << why;
    }
}

// Broken PNG and JPEG streams, cut at every few bytes: decoded or refused, never a crash.
TEST_F(PictureFiles, CutPngAndJpegDecodeOrAreRefused) {
    for (Format format : {Format::Png, Format::Jpeg}) {
        Save(TwoBlocks(0xE01020, 0x2030D0), format, Path("whole"));
        std::vector<uint8_t> whole;
        std::string why;
        ASSERT_TRUE(ReadPictureFile(Path("whole"), kMaxBytes, &whole, &why)) << why;
        // Sizes start at 0, so empty input and cut signatures are tried as well. The buffer stays
        // whole and only the stated size shrinks, so the decoder must keep to the size it is
        // given.
        for (size_t size = 0; size < whole.size(); size += 7) {
            Image image;
            if (DecodeImageBytes(whole.data(), size, ImageLimits{}, &image, &why)) {
                EXPECT_EQ(image.xrgb.size(), static_cast<size_t>(image.width * image.height));
            } else {
                EXPECT_FALSE(why.empty());
            }
        }
    }
}

// --- Reading files ---------------------------------------------------------------

TEST_F(PictureFiles, ReadingRefusesWhatIsNotARegularFileOrTooBig) {
    ASSERT_EQ(mkdir(Path("folder.bmp").c_str(), 0700), 0);
    // 100 bytes are used with limits of 99 and 100, one on each side of the boundary.
    WriteBytes(Path("big.bmp"), std::vector<uint8_t>(100, 1));
    const struct {
        const char* name;
        size_t maxBytes;
        const char* reasonPart;
    } cases[] = {
        {"folder.bmp", kMaxBytes, "directory"},
        {"missing.bmp", kMaxBytes, "No such file"},
        {"big.bmp", 99, "limit"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes;
        std::string why;
        EXPECT_FALSE(ReadPictureFile(Path(c.name), c.maxBytes, &bytes, &why)) << c.name;
        EXPECT_NE(why.find(c.reasonPart), std::string::npos) << c.name << ": " << why;
    }
    std::vector<uint8_t> bytes;
    std::string why;
    // A file exactly as long as the limit is accepted, and its bytes must arrive unchanged.
    ASSERT_TRUE(ReadPictureFile(Path("big.bmp"), 100, &bytes, &why)) << why;
    EXPECT_EQ(bytes, std::vector<uint8_t>(100, 1));
}

// A FIFO with no writer would block a plain open for ever: the read runs in a
// child process so that a regression fails the test instead of hanging it.
TEST_F(PictureFiles, FifoIsRefusedWithoutBlocking) {
    const std::string fifo = Path("brelvo.bmp");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The child gets its own copy of memory, so it cannot record a test result here; it reports
    // through its exit status instead.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::vector<uint8_t> bytes;
        std::string why;
        const bool read = ReadPictureFile(fifo, kMaxBytes, &bytes, &why);
        // _exit ends the child at once. A normal return would carry on through the test runner in
        // a second process and run TearDown, removing the folder while the parent still uses it.
        _exit(!read && why.find("not a regular file") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    pid_t done = 0;
    // The steady clock cannot jump, so a change of the system time neither shortens nor stretches
    // the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // With WNOHANG, waitpid returns 0 while the child still runs and its process id once it has
    // ended, so a zero left after the loop means that the time ran out.
    while ((done = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == 0) {
        // After the kill, the second wait collects the child so that no zombie stays behind.
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "reading a FIFO blocked";
    }
    // A child that crashed has no exit code, so this has to hold before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// --- The companion opacity file --------------------------------------------------

TEST_F(PictureFiles, CompanionRedChannelBecomesOpacity) {
    const Image picture = TwoBlocks(0xFF00FF, 0x00FF00);
    // The picture is a PNG and its companion a BMP, both under .bmp names, so the two formats are
    // recognised independently.
    Save(picture, Format::Png, Path("brelvo.bmp"));
    // Only red counts: green and blue in the companion must not leak into the opacity.
    Save(TwoBlocks(0x40FFFF, 0xC00000), Format::Bmp, Path("brelvo_a.bmp"));
    LoadedImage loaded;
    std::string why;
    ASSERT_TRUE(LoadImageWithCompanion(Path("brelvo.bmp"), ImageLimits{}, kMaxBytes, &loaded, &why))
        << why;
    EXPECT_EQ(loaded.image.xrgb, picture.xrgb);
    EXPECT_STREQ(loaded.kind, "PNG");
    EXPECT_EQ(loaded.companion, Path("brelvo_a.bmp"));
    // There must be one opacity for each pixel, and the list must not be empty before front and
    // back are used.
    ASSERT_EQ(loaded.opacity.size(), picture.xrgb.size());
    // The first pixel lies in the left block, red 0x40, and the last in the right one, red 0xC0.
    EXPECT_EQ(loaded.opacity.front(), 0x40);
    EXPECT_EQ(loaded.opacity.back(), 0xC0);
}

TEST_F(PictureFiles, NoCompanionMeansNoOpacity) {
    Save(TwoBlocks(0x102030, 0x405060), Format::Bmp, Path("solo.bmp"));
    LoadedImage loaded;
    std::string why;
    ASSERT_TRUE(LoadImageWithCompanion(Path("solo.bmp"), ImageLimits{}, kMaxBytes, &loaded, &why))
        << why;
    // Without a companion the load still succeeds, and both fields stay empty.
    EXPECT_TRUE(loaded.opacity.empty());
    EXPECT_TRUE(loaded.companion.empty());
}

// A companion that exists but is unusable fails the whole load, naming the companion.
TEST_F(PictureFiles, BadCompanionFailsTheLoad) {
    // The picture is written once and stays good, so each failure below comes from the companion
    // alone.
    Save(TwoBlocks(0x102030, 0x405060), Format::Bmp, Path("pic.bmp"));
    const std::string companion = Path("pic_a.bmp");
    const struct {
        const char* name;
        void (*make)(const std::string& path);
        const char* reasonPart;
    } cases[] = {
        {"wider", [](const std::string& p) { Save(TwoBlocks(0, 0, 34, 16), Format::Bmp, p); },
         "is 34 x 16"},
        {"shorter", [](const std::string& p) { Save(TwoBlocks(0, 0, 32, 15), Format::Png, p); },
         "is 32 x 15"},
        {"corrupt", [](const std::string& p) { WriteBytes(p, {'B', 'M', 1, 2, 3}); }, "BMP"},
        {"not a picture", [](const std::string& p) { WriteBytes(p, {'h', 'e', 'l', 'l', 'o'}); },
         "only BMP, PNG and JPEG"},
        {"a folder", [](const std::string& p) { mkdir(p.c_str(), 0700); }, "directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        // Whatever the last case left is removed first, because mkdir fails on a name that is
        // already taken. On the first round there is nothing to remove, which is no error.
        fs::remove_all(companion, ignored);
        c.make(companion);
        LoadedImage loaded;
        std::string why;
        EXPECT_FALSE(
            LoadImageWithCompanion(Path("pic.bmp"), ImageLimits{}, kMaxBytes, &loaded, &why));
        // The path passed in was pic.bmp, so finding pic_a.bmp shows that the reason names the
        // companion. The second check ties it to this case's own defect.
        EXPECT_NE(why.find("pic_a.bmp"), std::string::npos) << why;
        EXPECT_NE(why.find(c.reasonPart), std::string::npos) << why;
    }
}

TEST_F(PictureFiles, MissingOrUnreadablePictureNamesThePicture) {
    WriteBytes(Path("empty.bmp"), {});
    // One file cannot be opened and the other opens but holds nothing. Either way the reason must
    // carry the name of the picture.
    for (const char* name : {"absent.bmp", "empty.bmp"}) {
        LoadedImage loaded;
        std::string why;
        EXPECT_FALSE(LoadImageWithCompanion(Path(name), ImageLimits{}, kMaxBytes, &loaded, &why));
        EXPECT_NE(why.find(name), std::string::npos) << why;
    }
}

// --- The BMP Suite through the whole path ----------------------------------------

// q/ and b/ hold BMPs, one with an embedded PNG and one with an embedded JPEG:
// every one decodes or is refused, through the same path LoadPicture takes.
TEST(BmpSuiteFiles, EveryFileDecodesOrIsRefused) {
    size_t count = 0;
    for (const char* folder : {"/g", "/q", "/b"}) {
        for (const auto& entry : fs::directory_iterator(std::string(BMPSUITE_DIR) + folder)) {
            SCOPED_TRACE(entry.path().string());
            std::vector<uint8_t> bytes;
            std::string why;
            // Even a file that will not decode has to be readable, so each entry must be a regular
            // file within kMaxBytes.
            ASSERT_TRUE(ReadPictureFile(entry.path().string(), kMaxBytes, &bytes, &why)) << why;
            Image image;
            const bool decoded =
                DecodeImageBytes(bytes.data(), bytes.size(), ImageLimits{}, &image, &why);
            // Files in g must all decode. Those in the other two folders may be refused, as long
            // as a reason is given.
            if (std::string(folder) == "/g") {
                EXPECT_TRUE(decoded) << why;
            }
            if (!decoded) {
                EXPECT_FALSE(why.empty());
            }
            ++count;
        }
    }
    // Empty folders would let the loop pass without checking anything, so a minimum number of
    // files is required.
    EXPECT_GE(count, 90u);
}

}  // namespace
