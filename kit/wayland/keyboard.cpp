// The seat's keyboard and pointer on Wayland. Key events carry Linux input
// (evdev) numbers, so the keypad stays apart from the arrows whatever the keymap,
// and the keymap itself is not needed. The keyboard's "enter" names the keys
// already down when the window gets the focus: keys held before start count from
// the first frame. While the window lacks the focus its keys are not ours, and a
// key released meanwhile would stay down for ever, so leaving forgets them all.
#include <sys/mman.h>
#include <unistd.h>

#include <bitset>

#include "../platform.h"
#include "connection.h"
#include "key_map.h"
#include "wayland_platform.h"

namespace {

struct SeatInput {
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    std::bitset<256> held;  // by evdev number
    bool focused = false;
    bool focusKnown = false;
    bool hideCursor = false;
    uint32_t pointerSerial = 0;
    bool pointerInside = false;
};

SeatInput g_in;

void HoldKey(uint32_t key, bool down) {
    if (key < g_in.held.size()) g_in.held[key] = down;
}

void Keymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); }

void Enter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array* keys) {
    g_in.focused = g_in.focusKnown = true;
    g_in.held.reset();
    const auto* key = static_cast<const uint32_t*>(keys->data);
    for (size_t i = 0; i < keys->size / sizeof(uint32_t); ++i) HoldKey(key[i], true);
}

void Leave(void*, wl_keyboard*, uint32_t, wl_surface*) {
    g_in.focused = false;
    g_in.focusKnown = true;
    g_in.held.reset();
}

void Key(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
    HoldKey(key, state == WL_KEYBOARD_KEY_STATE_PRESSED);
}

void Modifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void RepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}

const wl_keyboard_listener kKeyboardListener = {Keymap, Enter, Leave, Key, Modifiers, RepeatInfo};

// The pointer only for the cursor: none over the full-screen frame.
void ShowOrHideCursor() {
    if (g_in.pointer != nullptr && g_in.pointerInside && g_in.hideCursor)
        wl_pointer_set_cursor(g_in.pointer, g_in.pointerSerial, nullptr, 0, 0);
}

void PointerEnter(void*, wl_pointer*, uint32_t serial, wl_surface*, wl_fixed_t, wl_fixed_t) {
    g_in.pointerSerial = serial;
    g_in.pointerInside = true;
    ShowOrHideCursor();
}
void PointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) { g_in.pointerInside = false; }
void PointerMotion(void*, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) {}
void PointerButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void PointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}

const wl_pointer_listener kPointerListener = [] {
    wl_pointer_listener l{};  // the later events are never sent to seat version 4
    l.enter = PointerEnter;
    l.leave = PointerLeave;
    l.motion = PointerMotion;
    l.button = PointerButton;
    l.axis = PointerAxis;
    return l;
}();

}  // namespace

void StartSeatInput() {
    g_in = SeatInput{};
    // The window starts active, as on other platforms, until the compositor says
    // otherwise: one that gives new windows no focus leaves it running unheld.
    g_in.focused = true;
    if (g_wl.seat == nullptr) return;
    if ((g_wl.seatCapabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0) {
        g_in.keyboard = wl_seat_get_keyboard(g_wl.seat);
        wl_keyboard_add_listener(g_in.keyboard, &kKeyboardListener, nullptr);
    }
    if ((g_wl.seatCapabilities & WL_SEAT_CAPABILITY_POINTER) != 0) {
        g_in.pointer = wl_seat_get_pointer(g_wl.seat);
        wl_pointer_add_listener(g_in.pointer, &kPointerListener, nullptr);
    }
}

void StopSeatInput() {
    if (g_in.keyboard != nullptr) wl_keyboard_release(g_in.keyboard);
    if (g_in.pointer != nullptr) wl_pointer_release(g_in.pointer);
    g_in = SeatInput{};
}

bool KeyboardFocused() { return g_in.focused; }
bool KeyboardFocusKnown() { return g_in.focusKnown; }

void HideCursorOverWindow(bool hide) {
    g_in.hideCursor = hide;
    ShowOrHideCursor();
}

bool WaylandKeyDown(int keyCode) {
    const int evdev = EvdevKeycodeForKeyCode(keyCode);
    return evdev >= 0 && evdev < static_cast<int>(g_in.held.size()) && g_in.held[evdev];
}
