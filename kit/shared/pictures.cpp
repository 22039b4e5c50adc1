// The kit's picture table: LoadPicture, SetTransparentColour, and reloading every
// picture when the screen's format changes. Reading and decoding files is in
// picture_decode.cpp; drawing is drawing.cpp's.
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../kit.h"
#include "../platform.h"
#include "kit_log.h"
#include "picture_decode.h"
#include "pictures.h"

namespace {

// Pictures above the pixel limits are refused by their headers; this only stops a
// huge file of any kind from being read whole.
constexpr size_t kMaxPictureFileBytes = size_t{256} << 20;

struct Entry {
    std::string absolutePath;  // where to reload from, fixed at first load
    uint32_t keyXrgb = 0;      // the transparent colour in force at load
    Picture picture;
    // The decoded pixels, kept only while the picture's format is lossy (16 bits);
    // at 32 bits the picture itself holds them exactly.
    Image original;
    uint64_t generation = 0;  // new with every build, so a reload counts as a change
};

// Indexed by handle; released entries stay null so no handle is given out twice.
std::vector<std::unique_ptr<Entry>> g_pictures;
uint32_t g_keyXrgb = 0;
uint64_t g_generations = 0;

// The picture's own pixels widened back to 0x00RRGGBB: exact at 32 bits.
Image ImageFromPicture(const Picture& picture) {
    Image image;
    image.width = picture.width;
    image.height = picture.height;
    const size_t count = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
    const size_t bytes = static_cast<size_t>(BytesPerPixel(picture.format));
    if (picture.pixels.size() < count * bytes) {
        image.width = 0;
        image.height = 0;
        return image;
    }
    image.xrgb.resize(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t value = 0;
        if (bytes == 4) {
            std::memcpy(&value, picture.pixels.data() + i * 4, 4);
        } else {
            uint16_t narrow = 0;
            std::memcpy(&narrow, picture.pixels.data() + i * 2, 2);
            value = narrow;
        }
        image.xrgb[i] = ToXrgb(picture.format, value);
    }
    return image;
}

void Build(Entry* entry, Image image, const std::vector<uint8_t>* opacity) {
    const PixelFormat format = PlatformScreenFormat();
    entry->picture = MakePicture(image, format, entry->keyXrgb, opacity);
    entry->generation = ++g_generations;
    if (format == PixelFormat::Xrgb8888) {
        entry->original = Image();
    } else {
        entry->original = std::move(image);
    }
}

}  // namespace

int SetTransparentColour(int red, int green, int blue) {
    const auto low = [](int component) { return static_cast<uint32_t>(component) & 0xFFu; };
    g_keyXrgb = (low(red) << 16) | (low(green) << 8) | low(blue);
    return 0;
}

void ResetTransparentColour() {
    g_keyXrgb = 0;
}

int LoadPicture(const char* fileName) {
    if (fileName == nullptr) {
        KitLog("LoadPicture: no file name given");
        return -1;
    }
    if (g_pictures.size() >= static_cast<size_t>(INT_MAX)) {
        KitLog("LoadPicture(\"%s\"): no handles left", fileName);
        return -1;
    }
    const std::string name = fileName;
    LoadedImage loaded;
    std::string why;
    if (!LoadImageWithCompanion(name, ImageLimits{}, kMaxPictureFileBytes, &loaded, &why)) {
        KitLog("LoadPicture(\"%s\") failed: %s", fileName, why.c_str());
        KitTell("picture not loaded, showing the background only: %s", why.c_str());
        return -1;
    }
    auto entry = std::make_unique<Entry>();
    entry->absolutePath = PlatformAbsolutePath(name);
    entry->keyXrgb = g_keyXrgb;
    const int width = loaded.image.width;
    const int height = loaded.image.height;
    Build(entry.get(), std::move(loaded.image), loaded.opacity.empty() ? nullptr : &loaded.opacity);
    const int handle = static_cast<int>(g_pictures.size());
    g_pictures.push_back(std::move(entry));
    if (loaded.companion.empty()) {
        KitLog("LoadPicture(\"%s\"): %s, %d x %d, handle %d", fileName, loaded.kind, width,
               height, handle);
    } else {
        KitLog("LoadPicture(\"%s\"): %s, %d x %d, opacity from \"%s\", handle %d", fileName,
               loaded.kind, width, height, loaded.companion.c_str(), handle);
    }
    return handle;
}

const Picture* FindPicture(int handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= g_pictures.size() ||
        g_pictures[static_cast<size_t>(handle)] == nullptr) {
        return nullptr;
    }
    return &g_pictures[static_cast<size_t>(handle)]->picture;
}

uint64_t PictureGeneration(int handle) {
    return FindPicture(handle) != nullptr ? g_pictures[static_cast<size_t>(handle)]->generation : 0;
}

void ReloadPictures() {
    for (size_t handle = 0; handle < g_pictures.size(); ++handle) {
        Entry* entry = g_pictures[handle].get();
        if (entry == nullptr) {
            continue;
        }
        LoadedImage loaded;
        std::string why;
        if (LoadImageWithCompanion(entry->absolutePath, ImageLimits{}, kMaxPictureFileBytes,
                                   &loaded, &why)) {
            Build(entry, std::move(loaded.image),
                  loaded.opacity.empty() ? nullptr : &loaded.opacity);
            KitLog("reloaded picture %zu from \"%s\"", handle, entry->absolutePath.c_str());
            continue;
        }
        KitLog("reloading picture %zu failed, keeping the one in memory: %s", handle,
               why.c_str());
        if (entry->picture.format == PlatformScreenFormat()) {
            continue;
        }
        Image image = entry->original.width > 0 ? std::move(entry->original)
                                                : ImageFromPicture(entry->picture);
        const std::vector<uint8_t> opacity = std::move(entry->picture.alpha);
        Build(entry, std::move(image), opacity.empty() ? nullptr : &opacity);
    }
}

void ReleasePictures() {
    for (auto& entry : g_pictures) {
        entry.reset();
    }
}
