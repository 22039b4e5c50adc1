// Everything a platform supplies to the kit, and nothing more. The kit operations
// of kit.h, their argument and result rules, the picture table, drawing, the log,
// pacing and the display-change rules are written once in kit/shared/ on top of
// these. Each platform is one folder that implements this header and nothing of
// kit.h: kit/win32/ (Windows) and kit/web/ (a web page, on emscripten) define
// these functions themselves. Linux holds two platforms in one program, kit/x11/
// (X11, through SDL2) and kit/wayland/ (the kit's own Wayland client): each
// defines the window-side functions below under its own names (X11Open,
// WaylandOpen, ...) and fills a table with them (kit/linux/linux_platform.h),
// and kit/linux/platform_select.cpp defines these functions by handing each call
// to the table chosen at start. The files-and-clocks part is the same on both
// Linux platforms (kit/linux/, kit/posix/). A new platform starts from
// kit/platform_template.cpp.
//
// Reasons for failure go to the log through kit/shared/kit_log.h; the shared code
// decides what a failure means for the caller.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/frame_rect.h"
#include "core/framebuffer.h"
#include "core/image.h"
#include "core/image_decode.h"
#include "core/pixel_format.h"

// The class every kit window carries, the same for every program built on the
// kit, so that any of them counts as "another copy".
inline constexpr const char kKitWindowClass[] = "BrelvoKit";

constexpr int kKitWidth = 640;
constexpr int kKitHeight = 480;

// ---- One copy -----------------------------------------------------------------

// True when another kit window is already there; then Initialise ends the process
// with 0 before touching the log. Otherwise this copy may hold a claim until
// PlatformReleaseCopyClaim.
bool PlatformAnotherCopyRuns();
void PlatformReleaseCopyClaim();  // safe when nothing was claimed

// ---- Window and events ----------------------------------------------------------

// Opens the 640 x 480 window (fullscreen false) or takes the display over, with the
// keyboard and a present path, and logs what it chose. False with the reason, and
// nothing left open, when no usable window can be made.
bool PlatformOpen(const std::string& caption, bool fullscreen, std::string* whyNot);
void PlatformSetCaption(const std::string& caption);  // before or after PlatformOpen
void PlatformClose();  // the window, the present path, the display's own mode back

PixelFormat PlatformScreenFormat();  // Xrgb8888 before PlatformOpen
Framebuffer& PlatformBackBuffer();   // 640 x 480 in PlatformScreenFormat()

// Takes in every pending message without blocking; keys, focus and closing follow.
// Called several times a pass (ProcessMessage, each TestKey): a platform may skip
// the read when nothing can have arrived since its last one, but not for longer
// than a millisecond or so without a present in between.
void PlatformPumpEvents();
bool PlatformClosed();  // close box, Alt+F4, session end, SIGTERM, ...
bool PlatformActive();  // focused and not minimised

// Blocks, using no CPU, until the window is active again (true) or closed (false).
// Parts of the window uncovered meanwhile show the back buffer again (it holds the
// last frame presented).
bool PlatformHoldUntilActive();

// In full screen, after a hold: takes the display back to the kit's mode.
void PlatformReturnToFullScreen();

// ---- Display changes (windowed only) --------------------------------------------

struct DesktopMode {
    int width = 0;
    int height = 0;
    int depth = 0;         // significant bits per pixel
    int bitsPerPixel = 0;  // storage per pixel: 32 for the usual X "depth 24"
};

// Never blocks. True when the desktop's mode changed since last reported.
bool PlatformPollDisplayChange(DesktopMode* before, DesktopMode* after);

// After a change the window survives: surfaces (and the screen format) follow the
// new mode before the next present.
void PlatformRebuildSurfaces();

// ---- Keyboard ---------------------------------------------------------------------

// Whether the key with this code (kit numbering, 0-255) is held now, counting keys
// held since before the window appeared.
bool PlatformKeyDown(int keyCode);

// ---- Present ------------------------------------------------------------------------

// FrameRect (core/frame_rect.h) is { int x0, y0, x1, y1; }, half-open, in the
// 640 x 480 frame's pixels; IsEmpty() when nothing changed.
//
// Shows the back buffer, in step with the display (its own vertical blank, or the
// shared pacer of kit/shared/pacing.h): one call per display refresh even when
// `changed` is empty. Outside `changed` the back buffer holds exactly what the last
// present showed, so sending only that part is enough; a platform may always send
// more, and sends the whole frame when the screen may not hold the last one (the
// first present, after an expose, a hold, a rebuild, a change of its scaling, or a
// failed present). -1 on failure.
int PlatformPresent(const struct FrameRect& changed);  // "struct": see core/frame_rect.h

// ---- Files and clocks ---------------------------------------------------------------

// The name as the user ran it, for messages on standard error.
const char* PlatformProgramName();

// The log's file; what goes in it, and when it stops, is kit/shared/kit_log.cpp's.
// The file is never reached through its name after it is made, so a link or
// another file put in its place is never written through.
//
// Removes `name` (a file or a link, never what a link points to) and makes a
// new empty file there, exclusively and without following a link that appears
// meanwhile, kept open for writing until PlatformLogClose. False when none can
// be made (a read-only folder, a directory of that name): then there is no log.
// Never called while a file is open: the shared kit closes the last one first.
bool PlatformLogCreate(const char* name);
// Whether `name` still leads to the very file made, and is not a link; if not, why.
bool PlatformLogStillOurs(const char* name, std::string* why);
// One write of all `size` bytes straight to the file, nothing kept back in
// memory: the bytes written (all of them, fewer, or -1 for none). When fewer,
// *why is the system's reason where it gives one, or left empty.
int64_t PlatformLogWrite(const char* data, size_t size, std::string* why);
// Cuts the file back to its first `size` bytes, through the open file and never
// its name, and closes it. Safe when no file is open.
void PlatformLogClose(uint64_t size);

// `name` made absolute against the working directory, for reloading later.
std::string PlatformAbsolutePath(const std::string& name);

// A regular file's bytes, never blocking on a FIFO or device, at most maxBytes.
// On failure `missing` tells whether the file simply is not there.
bool PlatformReadFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>* out,
                      bool* missing, std::string* why);

// PNG or JPEG bytes, whose header size is already within `limits`, to opaque
// 0x00RRGGBB pixels; the decoded size is checked against `limits` again.
bool PlatformDecodeCodec(ImageKind kind, const uint8_t* data, size_t size,
                         const ImageLimits& limits, Image* out, std::string* why);

int64_t PlatformMonotonicNs();
void PlatformSleepUntilNs(int64_t deadlineNs);  // on the PlatformMonotonicNs clock
