// Present on Wayland; see present.h. Every buffer keeps what it showed, so only
// what changed since a buffer was last sent is copied into it; the black border
// is written once, when a buffer is made. A pass with nothing to show commits
// nothing, so the compositor has no work for it: it waits on the shared pacer
// instead of a frame callback, and the next change goes out at once and asks
// for a callback again.
#include "present.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../platform.h"
#include "connection.h"
#include "kit_log.h"
#include "pacing.h"
#include "wayland_platform.h"

namespace {

constexpr int kWidth = kKitWidth;
constexpr int kHeight = kKitHeight;
// Longer than any refresh period: a compositor that has not called back by then
// is not drawing the surface (or never offers frame callbacks).
constexpr int kFrameCallbackWaitMs = 100;
constexpr int kMaxBuffers = 3;

struct ShmBuffer {
    wl_buffer* buffer = nullptr;
    uint8_t* pixels = nullptr;
    size_t bytes = 0;
    bool busy = false;  // the compositor has it until it sends release
    FrameRect stale;    // what must be copied in before it is sent again
};

struct PresentState {
    wl_surface* surface = nullptr;
    PixelFormat format = PixelFormat::Xrgb8888;
    double refreshHz = 0;
    std::vector<uint8_t> own;
    Framebuffer back;
    int width = kWidth;  // the surface, in buffer pixels
    int height = kHeight;
    int bufferScale = 1;  // device pixels per unit of the surface
    int sentBufferScale = 1;
    int bufferWidth = 0;  // what the buffers were made for
    int bufferHeight = 0;
    int scale = 1;
    int offsetX = 0;
    int offsetY = 0;
    bool planned = false;
    bool wholeDue = true;  // the buffer shown before was not a frame (black, or another size)
    ShmBuffer buffers[kMaxBuffers];
    wl_callback* frameCallback = nullptr;
    bool onPacer = false;  // the compositor stopped calling back: the pacer until it does
    bool pacerStarted = false;
    bool sentLastPass = false;  // the last pass committed a frame and asked for its callback
};

PresentState g;

constexpr FrameRect kWholeFrame{0, 0, kWidth, kHeight};

void Released(void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy = false; }
const wl_buffer_listener kBufferListener = {Released};

void FrameDone(void*, wl_callback* callback, uint32_t) {
    wl_callback_destroy(callback);
    if (callback == g.frameCallback) g.frameCallback = nullptr;
    if (g.onPacer) {
        g.onPacer = false;
        KitLog("pacing: in step with the compositor's frame callbacks again");
    }
}
const wl_callback_listener kFrameListener = {FrameDone};

void DropBuffer(ShmBuffer& b) {
    if (b.buffer != nullptr) wl_buffer_destroy(b.buffer);
    if (b.pixels != nullptr) munmap(b.pixels, b.bytes);
    b = ShmBuffer{};
}

bool MakeBuffer(ShmBuffer& b) {
    const int stride = g.bufferWidth * 4;
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(g.bufferHeight);
    const int fd = MakeSharedMemory(bytes);
    if (fd < 0) {
        KitLog("cannot make a shared-memory buffer of %zu bytes", bytes);
        return false;
    }
    void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        KitLog("cannot map a shared-memory buffer of %zu bytes", bytes);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(g_wl.shm, fd, static_cast<int32_t>(bytes));
    b.buffer = wl_shm_pool_create_buffer(pool, 0, g.bufferWidth, g.bufferHeight, stride,
                                         WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    b.pixels = static_cast<uint8_t*>(pixels);  // zero, so black: the border is done
    b.bytes = bytes;
    b.busy = false;
    b.stale = kWholeFrame;
    wl_buffer_add_listener(b.buffer, &kBufferListener, &b);
    return true;
}

// The buffers follow the surface's size; a surface smaller than the frame still
// gets the whole frame, which the compositor clips, rather than a cropped one
// (in whole units of the buffer scale, as the compositor requires).
void Plan() {
    const int s = g.bufferScale;
    const int width = std::max(g.width, (kWidth + s - 1) / s * s);
    const int height = std::max(g.height, (kHeight + s - 1) / s * s);
    g.scale = std::max(1, std::min(width / kWidth, height / kHeight));
    g.offsetX = (width - kWidth * g.scale) / 2;
    g.offsetY = (height - kHeight * g.scale) / 2;
    if (width != g.bufferWidth || height != g.bufferHeight) {
        for (ShmBuffer& b : g.buffers) DropBuffer(b);
        g.bufferWidth = width;
        g.bufferHeight = height;
    }
    g.planned = true;
    g.wholeDue = true;
    KitLog("present path: shared-memory buffers %d x %d XRGB8888, drawn in %s and copied, "
           "scale %d at (%d, %d)%s",
           width, height, PixelFormatName(g.format), g.scale, g.offsetX, g.offsetY,
           g.bufferScale == 1 ? "" : (", buffer scale " + std::to_string(g.bufferScale)).c_str());
}

// The buffer scale goes with the buffer of its plan, in one commit: nothing is
// left pending on the surface between presents, so that the commits the
// caption bar asks for (caption_bar.cpp) never show half of a change.
void Attach(const ShmBuffer& b) {
    if (g.bufferScale != g.sentBufferScale) {
        wl_surface_set_buffer_scale(g.surface, g.bufferScale);
        g.sentBufferScale = g.bufferScale;
    }
    wl_surface_attach(g.surface, b.buffer, 0, 0);
}

ShmBuffer* FreeBuffer() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (ShmBuffer& b : g.buffers)
            if (b.buffer != nullptr && !b.busy) return &b;
        for (ShmBuffer& b : g.buffers)
            if (b.buffer == nullptr) return MakeBuffer(b) ? &b : nullptr;
        // All three with the compositor: one comes back within a frame or two.
        DispatchUntil([] {
            for (const ShmBuffer& b : g.buffers)
                if (!b.busy) return true;
            return false;
        }, kFrameCallbackWaitMs);
    }
    return nullptr;
}

template <typename Src, typename Convert>
void CopySpan(const ShmBuffer& b, const FrameRect& s, Convert convert) {
    const int stride = g.bufferWidth * 4;
    const int width = (s.x1 - s.x0) * g.scale;
    for (int y = s.y0; y < s.y1; ++y) {
        const auto* src =
            reinterpret_cast<const Src*>(g.back.pixels + static_cast<ptrdiff_t>(y) * g.back.pitch);
        uint8_t* firstRow = b.pixels + static_cast<ptrdiff_t>(g.offsetY + y * g.scale) * stride +
                            static_cast<ptrdiff_t>(g.offsetX + s.x0 * g.scale) * 4;
        auto* dst = reinterpret_cast<uint32_t*>(firstRow);
        if (g.scale == 1) {
            for (int x = s.x0; x < s.x1; ++x) *dst++ = convert(src[x]);
            continue;
        }
        for (int x = s.x0; x < s.x1; ++x) {
            const uint32_t value = convert(src[x]);
            for (int i = 0; i < g.scale; ++i) *dst++ = value;
        }
        for (int i = 1; i < g.scale; ++i)
            std::memcpy(firstRow + static_cast<ptrdiff_t>(i) * stride, firstRow,
                        static_cast<size_t>(width) * 4);
    }
}

void CopyInto(ShmBuffer& b) {
    const FrameRect s = Intersect(b.stale, kWholeFrame);
    b.stale = FrameRect{};
    if (IsEmpty(s)) return;
    switch (g.format) {
        case PixelFormat::Xrgb8888:
            CopySpan<uint32_t>(b, s, [](uint32_t p) { return p & 0xFFFFFFu; });
            break;
        case PixelFormat::Rgb565: CopySpan<uint16_t>(b, s, [](uint16_t p) { return Rgb565ToXrgb(p); }); break;
        case PixelFormat::Rgb555: CopySpan<uint16_t>(b, s, [](uint16_t p) { return Rgb555ToXrgb(p); }); break;
    }
}

}  // namespace

void ForgetFrameCallback() {
    if (g.frameCallback != nullptr) wl_callback_destroy(g.frameCallback);
    g.frameCallback = nullptr;
}

namespace {

// In step with the compositor: the previous frame's callback first. Where none
// comes, the shared pacer keeps the rate, and the log says so on each switch;
// every frame still asks for a callback, and the first that comes back hands
// the pace to the compositor again (FrameDone). A pass after one that sent
// nothing has no callback to wait for: the pacer times it, on the schedule set
// when the last callback came, so a still picture costs the compositor nothing.
void WaitForTurn(bool sendsNothing) {
    if (g.onPacer) {
        WaitForEvents(0);
        if (!g.onPacer) return;  // the callback of the last frame just came
        ForgetFrameCallback();
        WaitForFrameDeadline();
        return;
    }
    if (!g.sentLastPass) {
        WaitForFrameDeadline();  // at once for the first frame and after a hold
        return;
    }
    if (g.frameCallback == nullptr ||
        DispatchUntil([] { return g.frameCallback == nullptr; }, kFrameCallbackWaitMs)) {
        if (sendsNothing) PaceFromNow();  // the compositor's frame is the schedule's start
        return;
    }
    if (g_wl.signalled || g_wl.failed) return;  // ending: no frame is due
    ForgetFrameCallback();
    KitLog("pacing: no frame callback from the compositor within %d ms; the pacer "
           "until one comes", kFrameCallbackWaitMs);
    if (!g.pacerStarted) StartPacing(g.refreshHz);
    g.pacerStarted = true;
    g.onPacer = true;
    WaitForFrameDeadline();
}

int Send(ShmBuffer& b, const FrameRect& changed) {
    Attach(b);
    if (g.wholeDue) {
        g.wholeDue = false;
        wl_surface_damage_buffer(g.surface, 0, 0, g.bufferWidth, g.bufferHeight);
    } else {
        const FrameRect s = Intersect(changed, kWholeFrame);
        if (!IsEmpty(s))
            wl_surface_damage_buffer(g.surface, g.offsetX + s.x0 * g.scale,
                                     g.offsetY + s.y0 * g.scale, (s.x1 - s.x0) * g.scale,
                                     (s.y1 - s.y0) * g.scale);
    }
    if (g.frameCallback == nullptr) {
        g.frameCallback = wl_surface_frame(g.surface);
        wl_callback_add_listener(g.frameCallback, &kFrameListener, nullptr);
    }
    wl_surface_commit(g.surface);
    b.busy = true;
    g.sentLastPass = true;
    WaitForEvents(0);  // sends it
    return g_wl.failed ? -1 : 0;
}

}  // namespace

void OpenShmPresent(wl_surface* surface, PixelFormat format, double refreshHz) {
    g = PresentState{};
    g.surface = surface;
    g.format = format;
    g.refreshHz = refreshHz;
    const int bytes = BytesPerPixel(format);
    g.own.assign(static_cast<size_t>(kWidth) * kHeight * static_cast<size_t>(bytes), 0);
    g.back = Framebuffer{g.own.data(), kWidth, kHeight, kWidth * bytes, format};
    SetPacing(refreshHz);  // for passes with nothing to show
    KitLog("pacing: in step with the compositor's frame callbacks");
}

void CloseShmPresent() {
    if (g.frameCallback != nullptr) wl_callback_destroy(g.frameCallback);
    for (ShmBuffer& b : g.buffers) DropBuffer(b);
    g = PresentState{};
}

Framebuffer& ShmBackBuffer() { return g.back; }

void SetSurfaceSize(int width, int height, int bufferScale) {
    if (width == g.width && height == g.height && bufferScale == g.bufferScale && g.planned) return;
    g.width = width;
    g.height = height;
    g.bufferScale = std::max(1, bufferScale);
    g.planned = false;
}

bool ShowBlack() {
    if (!g.planned) Plan();
    ShmBuffer* b = FreeBuffer();
    if (b == nullptr) return false;
    b->stale = kWholeFrame;  // it shows black, not the frame
    g.wholeDue = true;
    Attach(*b);
    wl_surface_damage_buffer(g.surface, 0, 0, g.bufferWidth, g.bufferHeight);
    wl_surface_commit(g.surface);
    b->busy = true;
    return true;
}

int PresentChanged(const FrameRect& changed) {
    if (g.surface == nullptr) return -1;
    if (!g.planned) Plan();
    const bool nothing = IsEmpty(changed) && !g.wholeDue;
    WaitForTurn(nothing);
    if (nothing) {
        g.sentLastPass = false;
        return g_wl.failed ? -1 : 0;
    }
    // A buffer sent before holds an older frame: whatever changed since it went
    // is copied into it too. The compositor compares with the buffer shown last,
    // so only this frame's change is damage.
    for (ShmBuffer& b : g.buffers) b.stale = Union(b.stale, changed);
    ShmBuffer* b = FreeBuffer();
    if (b == nullptr) return -1;
    CopyInto(*b);
    return Send(*b, changed);
}

int WaylandPresent(const FrameRect& changed) { return PresentChanged(changed); }
