// A script of frames for the damage tracking, read from bytes: frames of clears,
// boxes and turned pictures (random centres, scales, angles, keys, opacity),
// picture reloads, exposes and rebuilds. It runs them through FrameDamage with a
// simulated screen that receives only what each present hands over, and beside it
// a reference that draws every operation in full; after every present the screen
// and the back buffer must equal the reference. The unit test feeds it random
// bytes, the fuzz target the fuzzer's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// True when every present matched; otherwise false with the first mismatch in *why.
bool RunDamageScript(const uint8_t* data, size_t size, std::string* why);
