// Whether an X connection has something to read, asked without reading: each
// pass asks it of SDL's connection and of the display watch's own. The pass's
// sleep to its present deadline watches the same connections, so that a look
// made straight after a quiet sleep needs no system call of its own.
#pragma once
#include <cstdint>

// Xlib's own declaration, without its macros (None, Status, ...) in every includer.
typedef struct _XDisplay Display;

// Connections the sleep watches; forget one before it is closed.
void WatchConnection(Display* display);
void ForgetConnection(Display* display);

// Sleeps until deadlineNs (PlatformMonotonicNs clock), watching the connections.
// Something arriving does not end the sleep early: the pass still presents on time,
// and the next look reads it.
void SleepWatchingConnections(int64_t deadlineNs);

// True when Xlib already holds events not yet taken, or the socket has data
// (or an error, for the next read to report). Straight after a sleep that saw
// nothing arrive, that answer stands; otherwise one poll of the socket, where
// XPending would try two reads when nothing came.
bool ConnectionHasEvents(Display* display);
