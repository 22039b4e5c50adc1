/*
 * Checks the lookups from a key code to its USB usage and its evdev number against hand-written
 * pairs, and expects -1 for codes without a key. One test instead walks codes 0 to 255 and
 * collects the usages to find repeats. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "key_map.h"

namespace {

struct KeyCase {
    int code;
    int usage;
    const char* name;
};

TEST(KeyMap, KnownKeysMapToTheirUsbUsage) {
    // Codes 128 apart are different keys: 72 is keypad 8, while 200 (72 + 128) is the up arrow, so
    // dropping the high bit would fail here.
    const KeyCase cases[] = {
        {1, 41, "Escape"},        {200, 82, "Up arrow"},    {208, 81, "Down arrow"},
        {203, 80, "Left arrow"},  {205, 79, "Right arrow"}, {72, 96, "keypad 8"},
        {80, 90, "keypad 2"},     {75, 92, "keypad 4"},     {77, 94, "keypad 6"},
        {0x1E, 4, "A"},           {0x30, 5, "B"},           {0x10, 20, "Q"},
        {0x2C, 29, "Z"},          {0x32, 16, "M"},          {0x02, 30, "1"},
        {0x0B, 39, "0"},          {0x1C, 40, "Return"},     {0x9C, 88, "keypad Enter"},
        {0x1D, 224, "left Ctrl"}, {0x9D, 228, "right Ctrl"}, {0x39, 44, "space"},
        {0x57, 68, "F11"},        {0xD3, 76, "Delete"},     {0x53, 99, "keypad ."},
    };
    for (const KeyCase& c : cases) EXPECT_EQ(UsbUsageForKeyCode(c.code), c.usage) << c.name;
}

TEST(KeyMap, CodesWithoutAKeyAndOutOfRangeGiveMinusOne) {
    for (int code : {0, 0x54, 0x59, 0x5A, 0x91, 0xB3, 0xE3, 0xFF, -1, 256, INT_MIN, INT_MAX})
        EXPECT_EQ(UsbUsageForKeyCode(code), -1) << code;
}

// Two codes sharing a usage would make one key answer for another.
TEST(KeyMap, NoTwoCodesShareAKey) {
    std::set<int> seen;
    int mapped = 0;
    for (int code = 0; code < 256; ++code) {
        const int usage = UsbUsageForKeyCode(code);
        // Unmapped codes all give -1, so without this skip the second one would count as a repeat.
        if (usage < 0) continue;
        ++mapped;
        EXPECT_TRUE(seen.insert(usage).second) << "code " << code << " repeats usage " << usage;
    }
    EXPECT_GE(mapped, 104);  // at least a full-size PC keyboard
}

TEST(KeyMap, EvdevNumbersOfTheKeysTheSpinnerUses) {
    // Pairs of code and evdev number: the codes below 128 keep their value, the higher ones don't
    // (0x9D, or 157, gives 97).
    const int cases[][2] = {{1, 1}, {200, 103}, {208, 108}, {203, 105}, {205, 106},
                            {72, 72}, {0x1E, 30}, {0x9D, 97}, {0xD3, 111}};
    for (const auto& c : cases) EXPECT_EQ(EvdevKeycodeForKeyCode(c[0]), c[1]) << c[0];
    for (int code : {0, 0x54, 0xA0, 0xFF, -1, 256}) EXPECT_EQ(EvdevKeycodeForKeyCode(code), -1);
}

}  // namespace
