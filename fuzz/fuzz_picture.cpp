// Fuzzes the picture loader: arbitrary bytes split into a picture file and an
// optional companion opacity file, written to a private folder (in /dev/shm when
// there is one) and loaded the way the kit loads "brelvo.bmp", then turned into
// pictures at every pixel format. Checks the shape of what comes back; the
// decoded colours themselves are the unit tests' business.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../kit/shared/picture_decode.h"
#include "picture.h"

namespace {

// The picture and companion files, removed again when the fuzzer exits normally.
struct Folder {
    std::string path;
    std::string picture;
    std::string companion;

    Folder() {
        struct stat info {};
        path = stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) ? "/dev/shm" : "/tmp";
        path += "/brelvo-fuzz-XXXXXX";
        if (mkdtemp(path.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        picture = path + "/brelvo.bmp";
        companion = path + "/brelvo_a.bmp";
    }
    ~Folder() {
        unlink(picture.c_str());
        unlink(companion.c_str());
        rmdir(path.c_str());
    }
};

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    size_t done = 0;
    while (done < size) {
        const ssize_t wrote = write(fd, data + done, size - done);
        if (wrote <= 0) std::abort();
        done += static_cast<size_t>(wrote);
    }
    close(fd);
}

// Smaller than the kit's own caps so that a few maximal pictures at once stay
// inside the fuzzer's memory limit under ASan; the checks are the same code.
ImageLimits FuzzLimits() {
    ImageLimits limits;
    limits.maxSide = 16384;
    limits.maxPixels = int64_t{1} << 22;
    return limits;
}

constexpr size_t kMaxFileBytes = size_t{1} << 20;

void CheckImage(const Image& image, const ImageLimits& limits) {
    if (image.width <= 0 || image.height <= 0 || image.width > limits.maxSide ||
        image.height > limits.maxSide || int64_t{image.width} * image.height > limits.maxPixels ||
        image.xrgb.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
        std::fprintf(stderr, "image of %d x %d with %zu pixels\n", image.width, image.height,
                     image.xrgb.size());
        std::abort();
    }
    for (uint32_t pixel : image.xrgb) {
        if ((pixel >> 24) != 0) {
            std::fprintf(stderr, "pixel 0x%08X has a top byte\n", pixel);
            std::abort();
        }
    }
}

}  // namespace

// Input: a flags byte (bit 0: a companion file exists), the picture's length as
// two little-endian bytes, the picture, then the companion: the rest.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Folder folder;
    const std::string& path = folder.picture;
    const std::string& companion = folder.companion;
    if (size < 3) return 0;
    const bool withCompanion = (data[0] & 1) != 0;
    const size_t claimed = size_t{data[1]} | (size_t{data[2]} << 8);
    const uint8_t* picture = data + 3;
    const size_t pictureSize = std::min(claimed, size - 3);
    const uint8_t* rest = picture + pictureSize;
    const size_t restSize = size - 3 - pictureSize;

    const ImageLimits limits = FuzzLimits();
    Image direct;
    std::string why;
    const bool decoded = DecodeImageBytes(picture, pictureSize, limits, &direct, &why);
    if (decoded) {
        CheckImage(direct, limits);
    } else if (why.empty()) {
        std::abort();  // every refusal gives its reason
    }

    WriteFile(path, picture, pictureSize);
    if (withCompanion) {
        WriteFile(companion, rest, restSize);
    } else {
        unlink(companion.c_str());
    }
    LoadedImage loaded;
    why.clear();
    if (!LoadImageWithCompanion(path, limits, kMaxFileBytes, &loaded, &why)) {
        if (why.empty()) std::abort();
        return 0;
    }
    // The file holds exactly the bytes decoded above, so the pictures agree.
    if (!decoded || loaded.image.width != direct.width || loaded.image.height != direct.height ||
        loaded.image.xrgb != direct.xrgb) {
        std::abort();
    }
    CheckImage(loaded.image, limits);
    const size_t count = loaded.image.xrgb.size();
    if (withCompanion ? loaded.opacity.size() != count : !loaded.opacity.empty()) std::abort();

    for (PixelFormat format : {PixelFormat::Xrgb8888, PixelFormat::Rgb565, PixelFormat::Rgb555}) {
        const Picture made = MakePicture(loaded.image, format, 0xFF00FFu,
                                         loaded.opacity.empty() ? nullptr : &loaded.opacity);
        if (made.width != loaded.image.width || made.height != loaded.image.height ||
            made.pixels.size() != count * static_cast<size_t>(BytesPerPixel(format)) ||
            made.alpha.size() != loaded.opacity.size()) {
            std::abort();
        }
    }
    return 0;
}
