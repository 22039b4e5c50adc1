// Forced into every source file of one Linux platform (kit/sdl/ for X11,
// kit/wayland/ for Wayland) by kit/CMakeLists.txt: the functions of
// kit/platform.h that differ between the two get that platform's prefix, so both
// live in one program and platform_select.cpp calls the one chosen at start.
// Each platform's files stay written against kit/platform.h as they are.
#pragma once

#if defined(KIT_LINUX_X11)
#define KIT_LINUX_NAME(name) X11##name
#elif defined(KIT_LINUX_WAYLAND)
#define KIT_LINUX_NAME(name) Wayland##name
#else
#error "platform_names.h is for the files of one Linux platform"
#endif

#define PlatformAnotherCopyRuns KIT_LINUX_NAME(PlatformAnotherCopyRuns)
#define PlatformReleaseCopyClaim KIT_LINUX_NAME(PlatformReleaseCopyClaim)
#define PlatformOpen KIT_LINUX_NAME(PlatformOpen)
#define PlatformSetCaption KIT_LINUX_NAME(PlatformSetCaption)
#define PlatformClose KIT_LINUX_NAME(PlatformClose)
#define PlatformScreenFormat KIT_LINUX_NAME(PlatformScreenFormat)
#define PlatformBackBuffer KIT_LINUX_NAME(PlatformBackBuffer)
#define PlatformPumpEvents KIT_LINUX_NAME(PlatformPumpEvents)
#define PlatformClosed KIT_LINUX_NAME(PlatformClosed)
#define PlatformActive KIT_LINUX_NAME(PlatformActive)
#define PlatformHoldUntilActive KIT_LINUX_NAME(PlatformHoldUntilActive)
#define PlatformReturnToFullScreen KIT_LINUX_NAME(PlatformReturnToFullScreen)
#define PlatformPollDisplayChange KIT_LINUX_NAME(PlatformPollDisplayChange)
#define PlatformRebuildSurfaces KIT_LINUX_NAME(PlatformRebuildSurfaces)
#define PlatformKeyDown KIT_LINUX_NAME(PlatformKeyDown)
#define PlatformPresent KIT_LINUX_NAME(PlatformPresent)
