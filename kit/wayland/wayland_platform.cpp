// The Wayland platform as the Linux selector sees it (kit/linux/linux_platform.h):
// its functions in the order of the table.
#include "wayland_platform.h"

#include "../linux/linux_platform.h"

const LinuxPlatformOps kWaylandPlatform = {
    WaylandAnotherCopyRuns,
    WaylandReleaseCopyClaim,
    WaylandOpen,
    WaylandSetCaption,
    WaylandClose,
    WaylandScreenFormat,
    WaylandBackBuffer,
    WaylandPumpEvents,
    WaylandClosed,
    WaylandActive,
    WaylandHoldUntilActive,
    WaylandReturnToFullScreen,
    WaylandPollDisplayChange,
    WaylandRebuildSurfaces,
    WaylandKeyDown,
    WaylandPresent,
};
