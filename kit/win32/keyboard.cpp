// The keyboard on Windows, in the kit's numbering: the scan code of each key
// message, with 0x80 added for extended keys, so the dedicated arrows (0xC8,
// 0xCB, 0xCD, 0xD0) stay apart from the keypad's (0x48, 0x4B, 0x4D, 0x50)
// whatever Num Lock says. Keys already held when the window first has focus come
// from GetKeyboardState, since no key-down message ever arrives for them. When
// to look (pumping, the hold) is kit/shared/window_life.cpp's TestKey.
#include <cstring>

#include "../platform.h"
#include "win32_kit.h"

namespace {

bool g_down[256] = {};
bool g_startLooked = false;

// The kit code of a virtual key, for the keys held at start; 0 for none. Only
// the extended keys need naming: the rest are their own scan codes.
int CodeForVirtualKey(UINT vk) {
    switch (vk) {
        case VK_SHIFT: case VK_CONTROL: case VK_MENU:  // the left and right ones say which
        case VK_LBUTTON: case VK_RBUTTON: case VK_MBUTTON: case VK_XBUTTON1: case VK_XBUTTON2:
            return 0;
        case VK_NUMLOCK: return 0x45;
        case VK_PAUSE: return 0xC5;
        case VK_RCONTROL: return 0x9D;
        case VK_RMENU: return 0xB8;
        case VK_DIVIDE: return 0xB5;
        case VK_SNAPSHOT: return 0xB7;
        case VK_HOME: return 0xC7;
        case VK_UP: return 0xC8;  // also the keypad's 8 with Num Lock off: cannot tell at start
        case VK_PRIOR: return 0xC9;
        case VK_LEFT: return 0xCB;
        case VK_RIGHT: return 0xCD;
        case VK_END: return 0xCF;
        case VK_DOWN: return 0xD0;
        case VK_NEXT: return 0xD1;
        case VK_INSERT: return 0xD2;
        case VK_DELETE: return 0xD3;
        case VK_LWIN: return 0xDB;
        case VK_RWIN: return 0xDC;
        case VK_APPS: return 0xDD;
        default: break;
    }
    const UINT scan = MapVirtualKeyA(vk, MAPVK_VK_TO_VSC);
    return scan > 0 && scan < 0x80 ? static_cast<int>(scan) : 0;
}

void LookAtStartKeys() {
    g_startLooked = true;
    BYTE state[256] = {};
    if (!GetKeyboardState(state)) return;
    for (UINT vk = 0; vk < 256; ++vk) {
        if ((state[vk] & 0x80) == 0) continue;
        const int code = CodeForVirtualKey(vk);
        if (code > 0) g_down[code] = true;  // its key-up message will clear it
    }
}

}  // namespace

void NoteKeyMessage(WPARAM virtualKey, LPARAM flags, bool down) {
    int code = static_cast<int>((flags >> 16) & 0xFF);
    const bool extended = ((flags >> 24) & 1) != 0;
    // Num Lock and Pause share scan code 0x45 and have the extended flag the other
    // way round from the kit's numbering.
    if (virtualKey == VK_NUMLOCK)
        code = 0x45;
    else if (virtualKey == VK_PAUSE)
        code = 0xC5;
    else if (extended)
        code |= 0x80;
    if ((code & 0x7F) == 0) return;  // a synthesised key without a scan code
    g_down[code] = down;
}

void ForgetKeys() { std::memset(g_down, 0, sizeof g_down); }

void ResetKeyboard() {
    ForgetKeys();
    g_startLooked = false;
}

bool PlatformKeyDown(int keyCode) {
    if (!g_startLooked) LookAtStartKeys();
    return g_down[keyCode & 0xFF];
}
