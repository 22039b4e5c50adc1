// The key table: DirectInput scan codes (the PC keyboard's set 1 make codes, with
// 0x80 added for the E0-prefixed keys) to USB HID keyboard usages. Codes that only
// exist on NEC PC-98 keyboards, and the wake key, which SDL does not report, have
// no entry.
#include "key_map.h"

#include <array>
#include <cstddef>

namespace {

struct KeyPair {
    int code;
    int usage;
};

// Media and browser keys have no keyboard-page usage; SDL numbers them above 255.
constexpr KeyPair kKeys[] = {
    {0x01, 41},                                                  // Escape
    {0x02, 30}, {0x03, 31}, {0x04, 32}, {0x05, 33}, {0x06, 34},  // 1 to 5
    {0x07, 35}, {0x08, 36}, {0x09, 37}, {0x0A, 38}, {0x0B, 39},  // 6 to 9, 0
    {0x0C, 45},                                                  // minus
    {0x0D, 46},                                                  // equals
    {0x0E, 42},                                                  // backspace
    {0x0F, 43},                                                  // tab
    {0x10, 20}, {0x11, 26}, {0x12, 8},  {0x13, 21}, {0x14, 23},  // Q W E R T
    {0x15, 28}, {0x16, 24}, {0x17, 12}, {0x18, 18}, {0x19, 19},  // Y U I O P
    {0x1A, 47},                                                  // [
    {0x1B, 48},                                                  // ]
    {0x1C, 40},                                                  // Return
    {0x1D, 224},                                                 // left Ctrl
    {0x1E, 4},  {0x1F, 22}, {0x20, 7},  {0x21, 9},  {0x22, 10},  // A S D F G
    {0x23, 11}, {0x24, 13}, {0x25, 14}, {0x26, 15},              // H J K L
    {0x27, 51},                                                  // ;
    {0x28, 52},                                                  // '
    {0x29, 53},                                                  // `
    {0x2A, 225},                                                 // left Shift
    {0x2B, 49},                                                  // backslash
    {0x2C, 29}, {0x2D, 27}, {0x2E, 6},  {0x2F, 25}, {0x30, 5},   // Z X C V B
    {0x31, 17}, {0x32, 16},                                      // N M
    {0x33, 54},                                                  // ,
    {0x34, 55},                                                  // .
    {0x35, 56},                                                  // /
    {0x36, 229},                                                 // right Shift
    {0x37, 85},                                                  // keypad *
    {0x38, 226},                                                 // left Alt
    {0x39, 44},                                                  // space
    {0x3A, 57},                                                  // Caps Lock
    {0x3B, 58}, {0x3C, 59}, {0x3D, 60}, {0x3E, 61}, {0x3F, 62},  // F1 to F5
    {0x40, 63}, {0x41, 64}, {0x42, 65}, {0x43, 66}, {0x44, 67},  // F6 to F10
    {0x45, 83},                                                  // Num Lock
    {0x46, 71},                                                  // Scroll Lock
    {0x47, 95}, {0x48, 96}, {0x49, 97},                          // keypad 7 8 9
    {0x4A, 86},                                                  // keypad -
    {0x4B, 92}, {0x4C, 93}, {0x4D, 94},                          // keypad 4 5 6
    {0x4E, 87},                                                  // keypad +
    {0x4F, 89}, {0x50, 90}, {0x51, 91},                          // keypad 1 2 3
    {0x52, 98},                                                  // keypad 0
    {0x53, 99},                                                  // keypad .
    {0x56, 100},                                                 // ISO key beside left Shift
    {0x57, 68}, {0x58, 69},                                      // F11, F12
    {0x64, 104}, {0x65, 105}, {0x66, 106},                       // F13 to F15
    {0x70, 136},                                                 // Japanese kana
    {0x73, 135},                                                 // Japanese ro, Brazilian /
    {0x79, 138},                                                 // Japanese henkan
    {0x7B, 139},                                                 // Japanese muhenkan
    {0x7D, 137},                                                 // yen
    {0x7E, 133},                                                 // Brazilian keypad .
    {0x8D, 103},                                                 // keypad =
    {0x90, 259},                                                 // previous track
    {0x99, 258},                                                 // next track
    {0x9C, 88},                                                  // keypad Enter
    {0x9D, 228},                                                 // right Ctrl
    {0xA0, 127},                                                 // mute
    {0xA1, 266},                                                 // calculator
    {0xA2, 261},                                                 // play/pause
    {0xA4, 260},                                                 // media stop
    {0xAE, 129},                                                 // volume down
    {0xB0, 128},                                                 // volume up
    {0xB2, 269},                                                 // browser home
    {0xB5, 84},                                                  // keypad /
    {0xB7, 70},                                                  // Print Screen / SysRq
    {0xB8, 230},                                                 // right Alt (AltGr)
    {0xC5, 72},                                                  // Pause
    {0xC7, 74},                                                  // Home
    {0xC8, 82},                                                  // Up arrow
    {0xC9, 75},                                                  // Page Up
    {0xCB, 80},                                                  // Left arrow
    {0xCD, 79},                                                  // Right arrow
    {0xCF, 77},                                                  // End
    {0xD0, 81},                                                  // Down arrow
    {0xD1, 78},                                                  // Page Down
    {0xD2, 73},                                                  // Insert
    {0xD3, 76},                                                  // Delete
    {0xDB, 227},                                                 // left Windows
    {0xDC, 231},                                                 // right Windows
    {0xDD, 101},                                                 // menu (application)
    {0xDE, 102},                                                 // power
    {0xDF, 282},                                                 // sleep
    {0xE5, 268},                                                 // browser search
    {0xE6, 274},                                                 // browser favourites
    {0xE7, 273},                                                 // browser refresh
    {0xE8, 272},                                                 // browser stop
    {0xE9, 271},                                                 // browser forward
    {0xEA, 270},                                                 // browser back
    {0xEB, 267},                                                 // my computer
    {0xEC, 265},                                                 // mail
    {0xED, 263},                                                 // media select
};

constexpr std::array<int, 256> BuildTable() {
    std::array<int, 256> table{};
    for (int& usage : table) usage = -1;
    for (const KeyPair& key : kKeys) table[static_cast<std::size_t>(key.code)] = key.usage;
    return table;
}

constexpr std::array<int, 256> kTable = BuildTable();

}  // namespace

int UsbUsageForKeyCode(int keyCode) {
    if (keyCode < 0 || keyCode > 255) return -1;
    return kTable[static_cast<std::size_t>(keyCode)];
}

int EvdevKeycodeForKeyCode(int keyCode) {
    if (UsbUsageForKeyCode(keyCode) < 0) return -1;
    // The main block's set 1 make codes are the evdev numbers themselves.
    if (keyCode <= 0x58) return keyCode;
    switch (keyCode) {
        case 0x9C: return 96;   // keypad Enter
        case 0x9D: return 97;   // right Ctrl
        case 0xB5: return 98;   // keypad /
        case 0xB7: return 99;   // Print Screen
        case 0xB8: return 100;  // right Alt
        case 0xC7: return 102;  // Home
        case 0xC8: return 103;  // Up arrow
        case 0xC9: return 104;  // Page Up
        case 0xCB: return 105;  // Left arrow
        case 0xCD: return 106;  // Right arrow
        case 0xCF: return 107;  // End
        case 0xD0: return 108;  // Down arrow
        case 0xD1: return 109;  // Page Down
        case 0xD2: return 110;  // Insert
        case 0xD3: return 111;  // Delete
        case 0xC5: return 119;  // Pause
        case 0xDB: return 125;  // left Windows
        case 0xDC: return 126;  // right Windows
        case 0xDD: return 127;  // menu
        default: return -1;
    }
}
