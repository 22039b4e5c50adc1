// The pass's sleep and the look at an X connection after it, against a real X
// server (ctest runs this under xvfb-run): whatever arrives is seen by a look,
// and the sleep lasts until its deadline whatever arrives.
#include <gtest/gtest.h>
// Xlib after GoogleTest: its macros (None, Bool, ...) would break GoogleTest's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cstdint>

#include "platform.h"
#include "x11_connection.h"

namespace {

constexpr int64_t kMs = 1000000;

class X11Connection : public ::testing::Test {
protected:
    // An X server resets when its last client leaves and refuses connections
    // meanwhile; one connection held across the cases keeps it from doing so
    // between them.
    static void SetUpTestSuite() { keeper_ = XOpenDisplay(nullptr); }
    static void TearDownTestSuite() {
        if (keeper_ != nullptr) XCloseDisplay(keeper_);
        keeper_ = nullptr;
    }

    void SetUp() override {
        watched_ = XOpenDisplay(nullptr);
        other_ = XOpenDisplay(nullptr);
        ASSERT_NE(watched_, nullptr) << "no X display";
        ASSERT_NE(other_, nullptr) << "no second connection to the X display";
        window_ = XCreateSimpleWindow(watched_, DefaultRootWindow(watched_), 0, 0, 16, 16, 0, 0, 0);
        XSelectInput(watched_, window_, PropertyChangeMask);
        XSync(watched_, False);
        WatchConnection(watched_);
    }

    void TearDown() override {
        ForgetConnection(watched_);
        if (other_ != nullptr) XCloseDisplay(other_);
        if (watched_ != nullptr) XCloseDisplay(watched_);
    }

    // Another client changes a property of the window: one event for the watched
    // connection, waited for until it is in that connection's socket.
    void EventArrives() {
        const unsigned char name[] = "x";
        XChangeProperty(other_, window_, XA_WM_NAME, XA_STRING, 8, PropModeReplace, name, 1);
        XSync(other_, False);
        pollfd socket{ConnectionNumber(watched_), POLLIN, 0};
        ASSERT_EQ(poll(&socket, 1, 10000), 1) << "the event never reached the connection";
    }

    // Sleeps watching for `ns` and checks the deadline was kept.
    void SleepFor(int64_t ns) {
        const int64_t start = PlatformMonotonicNs();
        SleepWatchingConnections(start + ns);
        EXPECT_GE(PlatformMonotonicNs() - start, ns) << "the sleep ended early";
    }

    static Display* keeper_;
    Display* watched_ = nullptr;
    Display* other_ = nullptr;
    Window window_ = 0;
};

Display* X11Connection::keeper_ = nullptr;

TEST_F(X11Connection, AQuietSleepAnswersTheLookAfterIt) {
    SleepFor(20 * kMs);
    EXPECT_FALSE(ConnectionHasEvents(watched_));
}

// Long and short: a short one ends within the time a quiet sleep would answer for.
TEST_F(X11Connection, WhatWaitsDoesNotCutTheSleepShortAndIsSeenAfterIt) {
    for (const int64_t ns : {20 * kMs, kMs / 4}) {
        EventArrives();
        SleepFor(ns);
        EXPECT_TRUE(ConnectionHasEvents(watched_)) << ns << " ns";
        XEvent event;
        XNextEvent(watched_, &event);  // taken, for the next round
    }
}

// A quiet sleep speaks for one look straight after it, no more: what comes
// later is seen by the next look, and by any look made a while later.
TEST_F(X11Connection, AQuietSleepAnswersOneLookOnly) {
    SleepFor(5 * kMs);
    EXPECT_FALSE(ConnectionHasEvents(watched_));
    EventArrives();
    EXPECT_TRUE(ConnectionHasEvents(watched_));
}

TEST_F(X11Connection, AQuietSleepAnswersOnlyALookSoonAfterIt) {
    SleepFor(5 * kMs);
    EventArrives();
    PlatformSleepUntilNs(PlatformMonotonicNs() + 2 * kMs);  // the program busy between passes
    EXPECT_TRUE(ConnectionHasEvents(watched_));
}

// Xlib may read events in while waiting for a reply (SDL's present waits for the
// server): the socket is then empty, but the events are there to be taken.
TEST_F(X11Connection, EventsXlibHasReadInCountAfterAQuietSleep) {
    EventArrives();
    ASSERT_GT(XEventsQueued(watched_, QueuedAfterReading), 0);
    SleepFor(5 * kMs);
    EXPECT_TRUE(ConnectionHasEvents(watched_));
}

}  // namespace
