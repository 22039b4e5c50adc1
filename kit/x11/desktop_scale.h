// The scale an X desktop asks of its programs: Xft.dpi in the X resources (the
// root window's RESOURCE_MANAGER, which GNOME, KDE and xrdb set), read once at
// start on a connection of its own. Leaves out what the window makes of it
// (window.cpp) and the arithmetic (kit/core/display_scale.h).
#pragma once

struct XftScale {
    double dpi = 0;  // 0: the resources name none, or not as a number
    int whole = 1;   // the whole factor it asks for
};

XftScale ReadXftScale();
