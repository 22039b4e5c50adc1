/*
 * Checks the lookup from DOM key names to the kit's integer key codes in three ways. Known names
 * are compared with exact codes, malformed names must give -1, and generated families of names are
 * checked against the kit's own key table, each code being valid there and reached only once.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "dom_key.h"
#include "key_map.h"

namespace {

TEST(DomKey, TheProgramsKeysAndTheKeypadAreApart) {
    const struct {
        const char* code;
        int keyCode;
    } cases[] = {
        {"Escape", 1},     {"ArrowUp", 200},  {"ArrowDown", 208}, {"ArrowLeft", 203},
        {"ArrowRight", 205}, {"Numpad8", 72}, {"Numpad2", 80},    {"Numpad4", 75},
        {"Numpad6", 77},   {"NumpadEnter", 0x9C}, {"Enter", 0x1C}, {"KeyA", 0x1E},
        {"KeyZ", 0x2C},    {"Digit1", 0x02},  {"Digit0", 0x0B},   {"F1", 0x3B},
        {"F10", 0x44},     {"F12", 0x58},     {"ControlRight", 0x9D}, {"AltRight", 0xB8},
        {"NumpadDivide", 0xB5}, {"Delete", 0xD3}, {"MetaLeft", 0xDB}, {"BrowserHome", 0xB2},
    };
    for (const auto& c : cases) EXPECT_EQ(KeyCodeForDomCode(c.code), c.keyCode) << c.code;
}

TEST(DomKey, UnknownOrMalformedNamesGiveMinusOne) {
    // Near misses: a prefix without its suffix, the wrong case, one character too many, function
    // key numbers outside 1 to 24, and a trailing space.
    for (const char* code : {"", "Unidentified", "Key", "Keya", "KeyAA", "Digit", "Digit10", "F0",
                             "F25", "F100", "arrowup", "Fn", "Numpad", "Escape "})
        EXPECT_EQ(KeyCodeForDomCode(code), -1) << '"' << code << '"';
}

// Every kit code a name reaches is a real key of the kit's table, and no two
// names reach the same one.
TEST(DomKey, NamesReachDistinctKitKeys) {
    std::set<int> seen;
    std::vector<std::string> names;
    for (char c = 'A'; c <= 'Z'; ++c) names.push_back(std::string("Key") + c);
    for (char c = '0'; c <= '9'; ++c) names.push_back(std::string("Digit") + c);
    for (int n = 1; n <= 24; ++n) names.push_back("F" + std::to_string(n));
    for (int n = 0; n <= 9; ++n) names.push_back("Numpad" + std::to_string(n));
    for (const std::string& name : names) {
        const int keyCode = KeyCodeForDomCode(name);
        if (keyCode < 0) continue;  // F16 to F24 have no kit code
        EXPECT_GE(UsbUsageForKeyCode(keyCode), 0) << name;
        EXPECT_TRUE(seen.insert(keyCode).second) << name;
    }
    // 26 letters, 10 digits, F1 to F15 and 10 keypad digits. The loop skips names without a code,
    // so a letter that lost its code would show only in this total.
    EXPECT_EQ(seen.size(), 26u + 10u + 15u + 10u);
}

}  // namespace
