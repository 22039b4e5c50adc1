// Whether an X connection has something to read, and the sleep that watches
// the connections while it waits (see x11_connection.h).
#include "x11_connection.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <ctime>

#include "../platform.h"

namespace {

// SDL's connection and the display watch's.
constexpr int kMaxWatched = 4;

// A quiet sleep vouches for a connection only this soon after it ended: the
// look it spares comes at the start of the next pass, microseconds later. A
// look made later than this (the program busy between passes) polls again.
// The same span within which the window code looks only once.
constexpr int64_t kQuietHoldsNs = 1000000;

struct Watched {
    Display* display = nullptr;
    int64_t quietAtNs = -1;  // when a sleep that saw nothing arrive ended; -1: not since
};

Watched g_watched[kMaxWatched];

Watched* Find(Display* display) {
    for (Watched& watched : g_watched)
        if (watched.display == display && display != nullptr) return &watched;
    return nullptr;
}

}  // namespace

void WatchConnection(Display* display) {
    if (display == nullptr || Find(display) != nullptr) return;
    for (Watched& watched : g_watched) {
        if (watched.display == nullptr) {
            watched = Watched{display, -1};
            return;
        }
    }
    // More connections than expected: the ones left out are simply polled each look.
}

void ForgetConnection(Display* display) {
    if (Watched* watched = Find(display)) *watched = Watched{};
}

void SleepWatchingConnections(int64_t deadlineNs) {
    pollfd sockets[kMaxWatched];
    Watched* owners[kMaxWatched];
    nfds_t count = 0;
    for (Watched& watched : g_watched) {
        if (watched.display == nullptr) continue;
        watched.quietAtNs = -1;
        sockets[count] = pollfd{ConnectionNumber(watched.display), POLLIN, 0};
        owners[count++] = &watched;
    }
    const int64_t leftNs = deadlineNs - PlatformMonotonicNs();
    if (count == 0 || leftNs <= 0) {
        if (leftNs > 0) PlatformSleepUntilNs(deadlineNs);
        return;
    }
    // One call both sleeps and watches, where a sleep and then a poll of each
    // connection would be three; on a virtual machine each costs microseconds.
    const timespec left{static_cast<time_t>(leftNs / 1000000000),
                        static_cast<long>(leftNs % 1000000000)};
    const int ready = ppoll(sockets, count, &left, nullptr);
    const int64_t wokeNs = PlatformMonotonicNs();
    if (ready == 0) {
        for (nfds_t i = 0; i < count; ++i) owners[i]->quietAtNs = wokeNs;
    }
    // Woken by data (or a signal): what came stays there for the next look, and
    // the rest of the time is slept unwatched so the present keeps its deadline.
    if (wokeNs < deadlineNs) PlatformSleepUntilNs(deadlineNs);
}

bool ConnectionHasEvents(Display* display) {
    if (XEventsQueued(display, QueuedAlready) > 0) return true;  // read, not yet taken
    if (Watched* watched = Find(display); watched != nullptr && watched->quietAtNs >= 0) {
        const int64_t quietAtNs = watched->quietAtNs;
        watched->quietAtNs = -1;  // it vouches for one look only
        if (PlatformMonotonicNs() - quietAtNs < kQuietHoldsNs) return false;
    }
    pollfd socket{ConnectionNumber(display), POLLIN, 0};
    return poll(&socket, 1, 0) != 0;
}
