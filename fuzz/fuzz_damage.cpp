// Fuzzes the damage tracking: the input is a script of frames (clears, boxes,
// turned pictures at any centre, scale and angle), picture reloads, exposes and
// rebuilds, read by tests/support/damage_script.cpp. After every present the
// simulated screen, which received only what the present handed over, and the
// back buffer must both equal a full redraw; any difference aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "damage_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string why;
    if (!RunDamageScript(data, size, &why)) {
        std::fprintf(stderr, "damage tracking: %s\n", why.c_str());
        std::abort();
    }
    return 0;
}
