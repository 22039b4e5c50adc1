// Whether an X connection has something to read (see x11_connection.h).
#include "x11_connection.h"

#include <poll.h>

bool ConnectionHasEvents(Display* display) {
    if (XEventsQueued(display, QueuedAlready) > 0) return true;  // read, not yet taken
    pollfd socket{ConnectionNumber(display), POLLIN, 0};
    return poll(&socket, 1, 0) != 0;
}
