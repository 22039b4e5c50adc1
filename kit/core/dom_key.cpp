// KeyboardEvent.code names are defined by their USB HID usages, so the names
// go to usages here and the kit's own table (key_map.h) takes them the rest of
// the way: one table of kit codes, not two.
#include "dom_key.h"

#include <array>

#include "key_map.h"

namespace {

// One row of kNamed. The views point at string literals, so they stay valid for the whole run.
struct DomKey {
    std::string_view code;
    int usage;
};

// Letters, digits and function keys are worked out from their names below.
constexpr DomKey kNamed[] = {
    {"Escape", 41},          {"Enter", 40},          {"Backspace", 42},
    {"Tab", 43},             {"Space", 44},          {"Minus", 45},
    {"Equal", 46},           {"BracketLeft", 47},    {"BracketRight", 48},
    {"Backslash", 49},       {"Semicolon", 51},      {"Quote", 52},
    {"Backquote", 53},       {"Comma", 54},          {"Period", 55},
    {"Slash", 56},           {"CapsLock", 57},       {"PrintScreen", 70},
    {"ScrollLock", 71},      {"Pause", 72},          {"Insert", 73},
    {"Home", 74},            {"PageUp", 75},         {"Delete", 76},
    {"End", 77},             {"PageDown", 78},       {"ArrowRight", 79},
    {"ArrowLeft", 80},       {"ArrowDown", 81},      {"ArrowUp", 82},
    {"NumLock", 83},         {"NumpadDivide", 84},   {"NumpadMultiply", 85},
    {"NumpadSubtract", 86},  {"NumpadAdd", 87},      {"NumpadEnter", 88},
    {"Numpad1", 89},         {"Numpad2", 90},        {"Numpad3", 91},
    {"Numpad4", 92},         {"Numpad5", 93},        {"Numpad6", 94},
    {"Numpad7", 95},         {"Numpad8", 96},        {"Numpad9", 97},
    {"Numpad0", 98},         {"NumpadDecimal", 99},  {"IntlBackslash", 100},
    {"ContextMenu", 101},    {"Power", 102},         {"NumpadEqual", 103},
    {"AudioVolumeMute", 127}, {"AudioVolumeUp", 128}, {"AudioVolumeDown", 129},
    {"NumpadComma", 133},    {"IntlRo", 135},        {"KanaMode", 136},
    {"IntlYen", 137},        {"Convert", 138},       {"NonConvert", 139},
    {"ControlLeft", 224},    {"ShiftLeft", 225},     {"AltLeft", 226},
    {"MetaLeft", 227},       {"ControlRight", 228},  {"ShiftRight", 229},
    {"AltRight", 230},       {"MetaRight", 231},
    // Media and browser keys: the kit's table numbers them as SDL does, above 255.
    {"MediaTrackNext", 258}, {"MediaTrackPrevious", 259}, {"MediaStop", 260},
    {"MediaPlayPause", 261}, {"MediaSelect", 263},   {"LaunchMail", 265},
    {"LaunchApp2", 266},     {"LaunchApp1", 267},    {"BrowserSearch", 268},
    {"BrowserHome", 269},    {"BrowserBack", 270},   {"BrowserForward", 271},
    {"BrowserStop", 272},    {"BrowserRefresh", 273}, {"BrowserFavorites", 274},
    {"Sleep", 282},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Turns a name into its usage by pattern where the names run in sequence, and by a linear search
// of kNamed otherwise. Matching is exact and case-sensitive; -1 means the name is unknown.
int UsageOf(std::string_view code) {
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
        return 4 + (code[3] - 'A');
    // The digit row's usages run 1 to 9 and then 0, so "Digit1" is 30, "Digit9" is 38 and "Digit0"
    // is 39.
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && IsDigit(code[5]))
        return code[5] == '0' ? 39 : 30 + (code[5] - '1');
    // A leading zero is refused here, so "F0" and "F05" fall through to the table, which has no
    // such names either.
    if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F' && IsDigit(code[1]) &&
        code[1] != '0' && (code.size() == 2 || IsDigit(code[2]))) {
        const int n = code.size() == 2 ? code[1] - '0' : (code[1] - '0') * 10 + (code[2] - '0');
        // Function keys lie in two runs: F1 to F12 are 58 to 69, and F13 to F24 are 104 to 115.
        // The usages from 70 on belong to PrintScreen and its neighbours in kNamed.
        if (n >= 1 && n <= 12) return 57 + n;
        if (n >= 13 && n <= 24) return 104 + (n - 13);
        return -1;
    }
    for (const DomKey& key : kNamed)
        if (key.code == code) return key.usage;
    return -1;
}

}  // namespace

// Searches the kit's table backwards by asking for the usage of each code from 0 to 255. Should
// two codes share a usage, the lower one is returned.
int KeyCodeForDomCode(std::string_view code) {
    const int usage = UsageOf(code);
    // An unknown name ends here, so that -1 is not looked up as if it were a usage.
    if (usage < 0) return -1;
    for (int keyCode = 0; keyCode < 256; ++keyCode)
        if (UsbUsageForKeyCode(keyCode) == usage) return keyCode;
    return -1;
}
