// A broken X connection ends the kit; see lost_connection.h.
#include "lost_connection.h"

#include <X11/Xlib.h>

#include "lost_display.h"

namespace {

constexpr const char* kLost = "the X display connection was lost";

int OnIoError(Display*) { EndForLostDisplay(kLost); }

#ifdef BRELVO_HAVE_XSETIOERROREXITHANDLER
void OnIoErrorExit(Display*, void*) { EndForLostDisplay(kLost); }
#endif

}  // namespace

// With a null display this still installs the process-wide handler, and only the per-connection
// step is skipped.
void CatchLostConnection(Display* display) {
    XSetIOErrorHandler(OnIoError);
#ifdef BRELVO_HAVE_XSETIOERROREXITHANDLER
    // Xlib keeps this handler per connection, so every further display needs a call of its own.
    if (display != nullptr) XSetIOErrorExitHandler(display, OnIoErrorExit, nullptr);
#else
    (void)display;
#endif
}
