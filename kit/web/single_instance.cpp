// One copy per browser: a Web Lock named after the kit's window class, which
// every page of the same origin in the same browser profile shares. The lock
// goes with the page, so a closed or crashed tab frees it.
#include "../platform.h"
#include "web_kit.h"

namespace {
bool g_claimed = false;
}  // namespace

bool PlatformAnotherCopyRuns() {
    const int claim = web_kit_claim(kKitWindowClass);
    g_claimed = claim == 1;
    // Without Web Locks (a page served over plain http from another host) no
    // other copy can be seen; the page runs on.
    return claim == 0;
}

void PlatformReleaseCopyClaim() {
    if (!g_claimed) return;
    web_kit_release_claim();
    g_claimed = false;
}
