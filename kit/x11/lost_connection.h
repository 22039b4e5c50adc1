// The kit's own handling of a broken X connection, in place of Xlib's, which
// prints "X connection to :0 broken" and ends the process with 1: the kit ends
// instead, with its reason in the log (kit/shared/lost_display.h). SDL's
// connection breaks the same way as the kit's own, and whichever breaks first is
// caught.
#pragma once

// Xlib's own declaration, without its macros (None, Status, ...) in every includer.
typedef struct _XDisplay Display;

// Takes over Xlib's I/O error handler, which serves every connection of the
// process; with a display, also that connection's exit handler where libX11 has
// one (1.8 and later), so that the kit ends the process even should another
// library take the I/O error handler over later and return from it.
void CatchLostConnection(Display* display);
