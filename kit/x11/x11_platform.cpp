// The X11 platform as the Linux selector sees it (kit/linux/linux_platform.h):
// its functions in the order of the table.
#include "x11_platform.h"

#include "../linux/linux_platform.h"

const LinuxPlatformOps kX11Platform = {
    X11AnotherCopyRuns,
    X11ReleaseCopyClaim,
    X11Open,
    X11SetCaption,
    X11Close,
    X11ScreenFormat,
    X11BackBuffer,
    X11PumpEvents,
    X11Closed,
    X11Active,
    X11HoldUntilActive,
    X11ReturnToFullScreen,
    X11PollDisplayChange,
    X11RebuildSurfaces,
    X11KeyDown,
    X11Present,
};
