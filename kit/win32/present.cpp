// Present on Windows: our back buffer (a device-independent bitmap in the
// screen's format, drawn by the shared rasteriser) copied to the window with
// SetDIBitsToDevice, or StretchDIBits by a whole factor on a larger full screen;
// only the rectangle that changed, unless the window may not show the last frame.
// In step with the vertical blank through the desktop compositor (DwmFlush)
// where composition is on and DwmFlush is seen to wait; otherwise paced by the
// shared pacer (kit/shared/pacing.h) at the display's refresh rate. Leaves out
// the window and its messages (window.cpp) and the hold and frame count
// (kit/shared/presenting.cpp).
#include "win32_kit.h"  // first: windows.h before the other system headers

#include <dwmapi.h>

#include <algorithm>
#include <vector>

#include "../core/vblank_wait_check.h"
#include "../platform.h"
#include "kit_log.h"
#include "pacing.h"
#include "system_message.h"

namespace {

constexpr int kWidth = kKitWidth;
constexpr int kHeight = kKitHeight;

struct DibHeader {
    BITMAPINFOHEADER header;
    DWORD masks[3];  // for BI_BITFIELDS
};

struct Extent {
    int cx = 0;
    int cy = 0;
};

struct Spot {
    int x = 0;
    int y = 0;
};

struct PresentState {
    HWND window = nullptr;
    PixelFormat format = PixelFormat::Xrgb8888;
    std::vector<uint8_t> pixels;
    Framebuffer back;
    DibHeader dib{};
    bool compositor = false;  // DwmFlush paces: composition is on
    // DwmFlush was seen returning without waiting (Wine 10 does, and perhaps a
    // remote session): the clock paces for the rest of the window's life.
    bool flushDoesNotWait = false;
    VblankWaitCheck flushCheck;
    double refreshHz = 0;
    Extent client;  // the window's client area
    int scale = 1;  // each back-buffer pixel is scale x scale there
    Spot offset;    // where the frame's top-left corner lands
    // The window may not show the last frame (the first present, a new plan, a
    // hold): the next present sends all of it, black border included.
    bool wholeDue = true;
    bool noDeviceContext = false;  // the last present found none (and the log said so)
};

PresentState g;

void MakeBackBuffer(PixelFormat format) {
    g.format = format;
    const int bytes = BytesPerPixel(format);
    g.pixels.assign(static_cast<size_t>(kWidth) * kHeight * static_cast<size_t>(bytes), 0);
    g.back = Framebuffer{g.pixels.data(), kWidth, kHeight, kWidth * bytes, format};
    g.dib = DibHeader{};
    BITMAPINFOHEADER& h = g.dib.header;
    h.biSize = sizeof h;
    h.biWidth = kWidth;
    h.biHeight = -kHeight;  // top-down, as the back buffer is laid out
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(8 * bytes);
    h.biCompression = BI_RGB;  // 32 bits is 0x00RRGGBB, 16 bits without masks is 5-5-5
    if (format == PixelFormat::Rgb565) {
        h.biCompression = BI_BITFIELDS;
        g.dib.masks[0] = 0xF800;
        g.dib.masks[1] = 0x07E0;
        g.dib.masks[2] = 0x001F;
    }
}

void Plan() {
    RECT client{};
    GetClientRect(g.window, &client);
    g.client.cx = static_cast<int>(client.right - client.left);
    g.client.cy = static_cast<int>(client.bottom - client.top);
    g.scale = std::max(1, std::min(g.client.cx / kWidth, g.client.cy / kHeight));
    g.offset.x = (g.client.cx - kWidth * g.scale) / 2;
    g.offset.y = (g.client.cy - kHeight * g.scale) / 2;
    g.wholeDue = true;
    KitLog("present path: %d x %d client area, %s device-independent bitmap, scale %d at (%d, %d)",
           g.client.cx, g.client.cy, PixelFormatName(g.format), g.scale, g.offset.x, g.offset.y);
}

// Copies the frame's rectangle `part` to the window, with the border when due.
void Blit(HDC dc, const struct FrameRect& part) {
    if (g.wholeDue && (g.offset.x != 0 || g.offset.y != 0 || g.scale * kWidth != g.client.cx ||
                       g.scale * kHeight != g.client.cy)) {
        PatBlt(dc, 0, 0, g.client.cx, g.client.cy, BLACKNESS);
    }
    g.wholeDue = false;
    if (IsEmpty(part)) return;
    // The bitmap handed over starts at the part's first row and holds only its
    // rows, so the source's row is 0 whichever way up GDI counts rows.
    const int w = part.x1 - part.x0;
    const int h = part.y1 - part.y0;
    DibHeader rows = g.dib;
    rows.header.biHeight = -h;
    const auto* info = reinterpret_cast<const BITMAPINFO*>(&rows);
    const uint8_t* first = g.pixels.data() + static_cast<size_t>(part.y0) *
                                                 static_cast<size_t>(g.back.pitch);
    if (g.scale == 1) {
        SetDIBitsToDevice(dc, g.offset.x + part.x0, g.offset.y + part.y0, static_cast<DWORD>(w),
                          static_cast<DWORD>(h), part.x0, 0, 0, static_cast<UINT>(h), first, info,
                          DIB_RGB_COLORS);
    } else {
        SetStretchBltMode(dc, COLORONCOLOR);  // whole factors: plain pixel copies
        StretchDIBits(dc, g.offset.x + part.x0 * g.scale, g.offset.y + part.y0 * g.scale,
                      w * g.scale, h * g.scale, part.x0, 0, w, h, first, info, DIB_RGB_COLORS,
                      SRCCOPY);
    }
}

bool CompositionEnabled() {
    BOOL enabled = FALSE;
    return SUCCEEDED(DwmIsCompositionEnabled(&enabled)) && enabled;
}

// Paces by DwmFlush or by the clock, as composition now allows; `first` at
// open, when either way is new.
void ChoosePacing(bool first) {
    const bool compositor = CompositionEnabled() && !g.flushDoesNotWait;
    if (!first && compositor == g.compositor) return;
    g.compositor = compositor;
    if (compositor) {
        g.flushCheck = MakeVblankWaitCheck(g.refreshHz);
        KitLog("pacing: the desktop compositor's vertical blank (DwmFlush)");
    } else {
        StartPacing(g.refreshHz);
    }
}

// Waits for the compositor's next vertical blank, or leaves it to the clock
// from now on where DwmFlush fails or is seen not to wait; a pass whose
// DwmFlush came back too soon to be trusted is held by the clock meanwhile.
void FlushToVblank() {
    const int64_t called = PlatformMonotonicNs();
    const HRESULT flushed = DwmFlush();
    if (FAILED(flushed)) {
        // Composition went off (a full-screen mode, or the user turned it off).
        g.compositor = false;
        KitLog("DwmFlush failed (%s); pacing by the clock instead",
               HresultMessage(flushed).c_str());
        StartPacing(g.refreshHz);
        return;
    }
    const VblankWaitVerdict verdict = JudgeVblankWait(g.flushCheck, called, PlatformMonotonicNs());
    if (!verdict.missing) {
        PlatformSleepUntilNs(verdict.holdUntilNs);
        return;
    }
    g.compositor = false;
    g.flushDoesNotWait = true;
    StartPacing(g.refreshHz, "DwmFlush returns without waiting for the vertical blank");
    PaceFromNow();
}

}  // namespace

void OpenPresent(HWND window, PixelFormat format, double refreshHz) {
    g = PresentState{};
    g.window = window;
    g.refreshHz = refreshHz;
    MakeBackBuffer(format);
    Plan();
    ChoosePacing(true);
}

void ClosePresent() { g = PresentState{}; }

void ReplanPresent(PixelFormat format) {
    if (g.window == nullptr) return;
    if (format != g.format) MakeBackBuffer(format);
    Plan();
    ChoosePacing(false);
}

void RepaintWindow(HDC dc) {
    if (g.window == nullptr) return;
    g.wholeDue = true;
    Blit(dc, WholeFrame(kWidth, kHeight));
}

void NoteWholeFrameDue() { g.wholeDue = true; }

Framebuffer& PresentBackBuffer() { return g.back; }

int PlatformPresent(const struct FrameRect& changed) {
    NotePassEnded();
    if (g.window == nullptr) return -1;
    if (!g.compositor) WaitForFrameDeadline();
    const struct FrameRect part = g.wholeDue ? WholeFrame(kWidth, kHeight) : changed;
    if (!IsEmpty(part) || g.wholeDue) {
        SetLastError(0);
        HDC dc = GetDC(g.window);
        if (dc == nullptr) {
            // Once per spell of failures: the loop goes on presenting every frame.
            if (!g.noDeviceContext)
                KitLog("present: no device context for the window: %s",
                       SystemMessage(GetLastError()).c_str());
            g.noDeviceContext = true;
            g.wholeDue = true;
            return -1;
        }
        g.noDeviceContext = false;
        Blit(dc, part);
        ReleaseDC(g.window, dc);
        GdiFlush();
    }
    if (g.compositor) FlushToVblank();
    return 0;
}
