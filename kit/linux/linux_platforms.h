// The two Linux platforms as platform_select.cpp sees them: the functions of
// kit/platform.h under the names platform_names.h gives each platform's files.
#pragma once
#include <string>

#include "../platform.h"

// Declares one platform's window-side functions by pasting its prefix onto each name, so P = X11
// turns PlatformOpen into X11PlatformOpen, the same name platform_names.h produces where that
// platform's files define it. The parameter lists must stay in step with kit/platform.h: a changed
// parameter here would declare a different overload, which no definition matches.
#define KIT_LINUX_DECLARE(P)                                                      \
    bool P##PlatformAnotherCopyRuns();                                            \
    void P##PlatformReleaseCopyClaim();                                           \
    bool P##PlatformOpen(const std::string& caption, bool fullscreen, std::string* whyNot); \
    void P##PlatformSetCaption(const std::string& caption);                       \
    void P##PlatformClose();                                                      \
    PixelFormat P##PlatformScreenFormat();                                        \
    Framebuffer& P##PlatformBackBuffer();                                         \
    void P##PlatformPumpEvents();                                                 \
    bool P##PlatformClosed();                                                     \
    bool P##PlatformActive();                                                     \
    bool P##PlatformHoldUntilActive();                                            \
    void P##PlatformReturnToFullScreen();                                         \
    bool P##PlatformPollDisplayChange(DesktopMode* before, DesktopMode* after);   \
    void P##PlatformRebuildSurfaces();                                            \
    bool P##PlatformKeyDown(int keyCode);                                         \
    int P##PlatformPresent(const FrameRect& changed);

// No semicolon follows these uses because the macro's last declaration already ends in one. The
// argument must be spelled exactly like the prefix in platform_names.h.
KIT_LINUX_DECLARE(X11)
KIT_LINUX_DECLARE(Wayland)

#undef KIT_LINUX_DECLARE
