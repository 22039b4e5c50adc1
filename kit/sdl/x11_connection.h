// Whether an X connection has something to read, asked without reading: each
// pass asks it of SDL's connection and of the display watch's own.
#pragma once
#include <X11/Xlib.h>

// True when Xlib already holds events not yet taken, or the socket has data
// (or an error, for the next read to report). One poll of the socket, where
// XPending would try two reads when nothing came.
bool ConnectionHasEvents(Display* display);
