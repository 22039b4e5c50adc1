// A starting point for a new platform: every function of kit/platform.h, each
// doing the least that keeps the shared kit consistent. Not built. Copy it into
// kit/<platform>/, split it into files by concern (window, keyboard, present,
// display changes, one-copy check, files and clocks), and list them in
// kit/CMakeLists.txt; kit/win32/ and kit/web/ are the worked examples. A platform
// that shares a program with another (as X11 and Wayland do on Linux) names its
// functions for itself (X11Open) and fills a table instead, as kit/x11/ and
// kit/wayland/ do (kit/linux/linux_platform.h).
#include <chrono>
#include <thread>

#include "platform.h"
#include "shared/pacing.h"

namespace {
Framebuffer g_back;  // a real platform points this at its 640 x 480 back buffer
}  // namespace

// One copy: look for a window of class kKitWindowClass; claim the display if none.
bool PlatformAnotherCopyRuns() { return false; }
void PlatformReleaseCopyClaim() {}

// Window and events. Open logs what it chose (KitLog) and says why it failed.
bool PlatformOpen(const std::string&, bool, std::string* whyNot) {
    *whyNot = "this platform has no window yet";
    return false;
}
void PlatformSetCaption(const std::string&) {}
void PlatformClose() {}
PixelFormat PlatformScreenFormat() { return PixelFormat::Xrgb8888; }
Framebuffer& PlatformBackBuffer() { return g_back; }
void PlatformPumpEvents() {}
bool PlatformClosed() { return true; }
bool PlatformActive() { return true; }
// Block in the event wait, no polling; repaint exposed parts from the back buffer.
bool PlatformHoldUntilActive() { return false; }
void PlatformReturnToFullScreen() {}

// Display changes: report the old and new mode; the shared rules decide.
bool PlatformPollDisplayChange(DesktopMode*, DesktopMode*) { return false; }
void PlatformRebuildSurfaces() {}

// Keyboard, in the kit's numbering (set 1 scan codes, 0x80 for extended keys).
bool PlatformKeyDown(int) { return false; }

// Present: wait for the vertical blank, or WaitForFrameDeadline() from the shared
// pacer, and send `changed` (or more; the whole frame after an expose or a hold).
int PlatformPresent(const FrameRect&) {
    WaitForFrameDeadline();
    return -1;
}

// Files and clocks.
const char* PlatformProgramName() { return "brelvo"; }
bool PlatformLogCreate(const char*) { return false; }  // no log until files are written
bool PlatformLogStillOurs(const char*, std::string* why) {
    *why = "no log file on this platform yet";
    return false;
}
int64_t PlatformLogWrite(const char*, size_t, std::string*) { return -1; }
void PlatformLogClose(uint64_t) {}
std::string PlatformAbsolutePath(const std::string& name) { return name; }
bool PlatformReadFile(const std::string&, size_t, std::vector<uint8_t>*, bool* missing,
                      std::string* why) {
    *missing = false;
    *why = "no files on this platform yet";
    return false;
}
bool PlatformDecodeCodec(ImageKind, const uint8_t*, size_t, const ImageLimits&, Image*,
                         std::string* why) {
    *why = "no PNG or JPEG codec on this platform";
    return false;
}
int64_t PlatformMonotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
void PlatformSleepUntilNs(int64_t deadlineNs) {
    const int64_t left = deadlineNs - PlatformMonotonicNs();
    if (left > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(left));
}
