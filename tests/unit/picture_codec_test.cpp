// The picture loader over each platform's own file reading and PNG/JPEG codec
// (SDL2_image on Linux, WIC on Windows), with fixtures made here without either:
// PNGs written by a small stored-deflate encoder and one JPEG kept as bytes. The
// same cases run on both platforms, so the two codecs are held to one standard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../kit/shared/picture_decode.h"
#include "image_decode.h"

namespace {

namespace fs = std::filesystem;

// ---- A PNG writer: stored deflate blocks, so no compressor is needed --------------

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    // The inversion here and the one on return cancel out, so a returned value passed back in as
    // crc carries the same sum on over further bytes. A first call with 0 starts from all ones, as
    // PNG's CRC requires.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // Subtracting the low bit from zero gives a mask of all ones when that bit is set and of
        // zeros when it is not, so the polynomial goes in without a branch. The shift is to the
        // right because this CRC takes each byte's lowest bit first.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Highest byte first, as PNG wants its lengths, sizes and CRCs and zlib its checksum: 258 goes out
// as 0, 0, 1, 2.
void PutBig32(std::vector<uint8_t>* out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(value >> shift));
}

// The length counts the data alone, while the CRC covers the four type letters and the data, which
// is why both are joined in one buffer first. Four characters of type are read without looking for
// an end, so it must have at least four.
void PutChunk(std::vector<uint8_t>* png, const char* type, const std::vector<uint8_t>& data) {
    PutBig32(png, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png->insert(png->end(), typed.begin(), typed.end());
    PutBig32(png, Crc32(typed.data(), typed.size()));
}

// An 8-bit RGB (channels 3) or RGBA (channels 4) PNG of these pixels, row by row.
std::vector<uint8_t> MakePng(int width, int height, int channels, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> raw;  // each row: filter type 0, then its bytes
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
    // Nothing checks the size of pixels: it must hold width * height * channels bytes, or the copy
    // reads past its end. A 3 x 2 RGB picture has rows of 9 bytes and so gives 2 * (1 + 9) = 20
    // raw bytes.
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), pixels.begin() + static_cast<ptrdiff_t>(rowBytes * y),
                   pixels.begin() + static_cast<ptrdiff_t>(rowBytes * (y + 1)));
    }
    // The zlib header: deflate with a 32 KB window. The two bytes read as one number must divide
    // by 31, and 0x7801 is 30721 = 31 * 991, so neither can be changed alone.
    std::vector<uint8_t> zlib = {0x78, 0x01};
    // A stored block keeps its length in 16 bits, so 65535 bytes is the most one can hold. The
    // test for at == 0 gives empty input its one block, since a deflate stream needs a last block.
    for (size_t at = 0; at == 0 || at < raw.size(); at += 65535) {
        const size_t length = std::min<size_t>(65535, raw.size() - at);
        // The lowest bit marks the last block, and the zero bits above it say the block is stored.
        // With 70000 raw bytes the first block holds 65535 and gets 0, the second holds 4465 and
        // gets 1.
        zlib.push_back(at + length >= raw.size() ? 1 : 0);
        // Unlike the rest of the file, these go lowest byte first: the length, then its
        // complement, which a decoder checks against it. A block of 20 bytes starts 14 00 EB FF in
        // hex after the marker byte.
        zlib.push_back(static_cast<uint8_t>(length));
        zlib.push_back(static_cast<uint8_t>(length >> 8));
        zlib.push_back(static_cast<uint8_t>(~length));
        zlib.push_back(static_cast<uint8_t>(~length >> 8));
        zlib.insert(zlib.end(), raw.begin() + static_cast<ptrdiff_t>(at),
                    raw.begin() + static_cast<ptrdiff_t>(at + length));
    }
    // Adler-32 over the uncompressed bytes, the filter bytes included. Reducing both sums by 65521
    // at each step keeps each within 16 bits, so they can be packed into one word.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBig32(&zlib, (b << 16) | a);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBig32(&header, static_cast<uint32_t>(width));
    PutBig32(&header, static_cast<uint32_t>(height));
    // Bit depth 8, then colour type 6 for RGBA or 2 for RGB, then the standard compression and
    // filter methods and no interlacing. Anything but 4 channels is labelled RGB while the rows
    // still use the count given, so only 3 and 4 make a valid picture.
    header.insert(header.end(), {8, static_cast<uint8_t>(channels == 4 ? 6 : 2), 0, 0, 0});
    PutChunk(&png, "IHDR", header);
    PutChunk(&png, "IDAT", zlib);
    PutChunk(&png, "IEND", {});
    return png;
}

// 16 x 8, every pixel (200, 100, 50), written by ImageMagick at quality 100.
const std::vector<uint8_t> kJpeg = {
    0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xFF, 0xDB, 0x00, 0x43, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xFF, 0xC0,
    0x00, 0x11, 0x08, 0x00, 0x08, 0x00, 0x10, 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11,
    0x01, 0xFF, 0xC4, 0x00, 0x15, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xC4,
    0x00, 0x15, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x09, 0xFF, 0xC4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xDA, 0x00, 0x0C, 0x03,
    0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00, 0x9F, 0x4A, 0xF5, 0xB0, 0x01, 0xFF, 0xD9,
};

bool Decode(const std::vector<uint8_t>& bytes, Image* image, std::string* why) {
    return DecodeImageBytes(bytes.data(), bytes.size(), ImageLimits{}, image, why);
}

// ---- Decoding ------------------------------------------------------------------------

// Alpha is straight and then dropped: each colour comes back exactly as written,
// whatever its opacity was.
TEST(PlatformCodec, PngColoursComeBackExactlyWithAlphaDropped) {
    // The low opacities are the telling ones: a decoder that multiplied colour by alpha would turn
    // the blue pixel at alpha 0 black and lose nearly all of 250, 251, 252 at alpha 1.
    const std::vector<uint8_t> rgba = {255, 0, 0, 255,   0, 255, 0, 128,   0, 0, 255, 0,
                                       1, 2, 3, 255,     250, 251, 252, 1, 127, 127, 127, 200};
    const std::vector<uint32_t> want = {0xFF0000, 0x00FF00, 0x0000FF, 0x010203, 0xFAFBFC, 0x7F7F7F};
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    // Both forms are held to the same wanted pixels, so a difference between them can come only
    // from how the alpha channel is handled.
    for (int channels : {3, 4}) {
        Image image;
        std::string why;
        ASSERT_TRUE(Decode(MakePng(3, 2, channels, channels == 4 ? rgba : rgb), &image, &why))
            << channels << " channels: " << why;
        EXPECT_EQ(image.width, 3);
        EXPECT_EQ(image.height, 2);
        EXPECT_EQ(image.xrgb, want) << channels << " channels";
    }
}

// JPEG decoders differ slightly between systems, so only closeness is asked.
TEST(PlatformCodec, JpegDecodesCloseToWhatWasWritten) {
    Image image;
    std::string why;
    ASSERT_TRUE(Decode(kJpeg, &image, &why)) << why;
    ASSERT_EQ(image.width, 16);
    ASSERT_EQ(image.height, 8);
    for (uint32_t pixel : image.xrgb) {
        EXPECT_NEAR(static_cast<int>(pixel >> 16 & 0xFF), 200, 6);
        EXPECT_NEAR(static_cast<int>(pixel >> 8 & 0xFF), 100, 6);
        EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 50, 6);
        // The closeness allowed for colours does not extend to the top byte, which must be exactly
        // zero.
        EXPECT_EQ(pixel >> 24, 0u);
    }
}

// Cut anywhere after the signature, a file either still decodes to its full size
// or is refused with a reason; nothing in between.
TEST(PlatformCodec, CutFilesAreRefusedOrDecodeWhole) {
    std::vector<uint8_t> pixels(16 * 16 * 3);
    // The cast wraps at 256, so the bytes vary across the picture: index 37 gives 259, stored as
    // 3.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
    for (const std::vector<uint8_t>& whole : {MakePng(16, 16, 3, pixels), kJpeg}) {
        // Starts at 8, the length of the PNG signature, and stays below the full size, so the
        // whole file is never among the cuts. For the JPEG, 8 bytes end inside its first segment
        // after the start marker.
        for (size_t size = 8; size < whole.size(); size += 9) {
            const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(size));
            Image image;
            std::string why;
            if (Decode(cut, &image, &why)) {
                EXPECT_EQ(image.xrgb.size(), static_cast<size_t>(image.width) * image.height);
                // Needed beside the size check, which an empty image would pass with 0 equal to 0.
                EXPECT_GT(image.width, 0);
            } else {
                EXPECT_FALSE(why.empty()) << size;
            }
        }
    }
}

// ---- Files and the companion ----------------------------------------------------------

class PictureFolder : public testing::Test {
protected:
    // Each case gets a folder named after itself, so cases do not meet each other's files. It is
    // emptied before it is made, because a run that was stopped may have left files behind, and a
    // stale companion would change a result.
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(testing::TempDir()) / (std::string("brelvo-codec-") + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const fs::path path = dir_ / name;
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before its path is handed to a reader.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    // Only forms the name and creates nothing, which the missing-file case relies on.
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

std::vector<uint8_t> Solid(int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
    // Filled by index: GCC 14 takes an insert of a braced list in a loop for an
    // overflow (-Wstringop-overflow) that is not there.
    const uint8_t rgb[] = {red, green, blue};
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = rgb[i % 3];
    return MakePng(width, height, 3, pixels);
}

TEST_F(PictureFolder, CompanionRedChannelBecomesOpacity) {
    const std::string picture = Write("pic.png", Solid(2, 2, 10, 20, 30));
    // Red stands at indexes 0, 3, 6 and 9, giving 0, 128, 255 and 64. Green and blue are 9
    // throughout, so opacity taken from either of them would fail the check.
    std::vector<uint8_t> opacity = {0, 9, 9, 128, 9, 9, 255, 9, 9, 64, 9, 9};
    Write("pic_a.png", MakePng(2, 2, 3, opacity));
    LoadedImage loaded;
    std::string why;
    ASSERT_TRUE(LoadImageWithCompanion(picture, ImageLimits{}, 1 << 20, &loaded, &why)) << why;
    EXPECT_STREQ(loaded.kind, "PNG");
    EXPECT_EQ(loaded.opacity, (std::vector<uint8_t>{0, 128, 255, 64}));
    EXPECT_EQ(loaded.image.xrgb, (std::vector<uint32_t>(4, 0x0A141E)));
    EXPECT_EQ(fs::path(loaded.companion).filename().string(), "pic_a.png");
}

TEST_F(PictureFolder, FailuresNameTheFileAtFault) {
    Write("pic.png", Solid(2, 2, 1, 2, 3));
    // The picture itself is good here, yet loading it must fail and blame the companion.
    Write("pic_a.png", Solid(3, 2, 255, 255, 255));  // not the picture's size
    fs::create_directories(dir_ / "folder.png");
    const struct {
        std::string path;
        const char* blamed;  // the file name the reason must hold
        const char* words;   // and what it must say
    } cases[] = {
        {Path("pic.png"), "pic_a.png", "3 x 2"},
        {Path("missing.png"), "missing.png", "cannot open"},
        {Path("folder.png"), "folder.png", "directory"},
    };
    for (const auto& c : cases) {
        LoadedImage loaded;
        std::string why;
        EXPECT_FALSE(LoadImageWithCompanion(c.path, ImageLimits{}, 1 << 20, &loaded, &why)) << c.path;
        EXPECT_NE(why.find(c.blamed), std::string::npos) << why;
        EXPECT_NE(why.find(c.words), std::string::npos) << why;
    }
}

TEST_F(PictureFolder, NoCompanionMeansOpaqueAndTheByteLimitHolds) {
    const std::string picture = Write("alone.png", Solid(4, 4, 9, 9, 9));
    LoadedImage loaded;
    std::string why;
    ASSERT_TRUE(LoadImageWithCompanion(picture, ImageLimits{}, 1 << 20, &loaded, &why)) << why;
    // A picture without a companion leaves the opacity empty rather than filled with 255, so code
    // using it must take empty as opaque.
    EXPECT_TRUE(loaded.opacity.empty());
    EXPECT_TRUE(loaded.companion.empty());
    std::vector<uint8_t> bytes;
    // The signature and header chunk of the PNG alone take 33 bytes, so a limit of 10 must refuse
    // it.
    EXPECT_FALSE(ReadPictureFile(picture, 10, &bytes, &why));
    EXPECT_NE(why.find("limit"), std::string::npos) << why;
}

}  // namespace
