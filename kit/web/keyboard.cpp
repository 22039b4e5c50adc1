// The keyboard in a browser: key events by KeyboardEvent.code, so the keypad
// stays apart from the arrows, kept as held or not in the kit's numbering.
// Only the program's own five keys lose their default action (scrolling the
// page, leaving full screen); every other key still does what the browser does.
#include <emscripten/html5.h>

#include <array>

#include "../platform.h"
#include "dom_key.h"
#include "web_kit.h"

namespace {

std::array<bool, 256> g_held{};
bool g_listening = false;

bool OwnKey(int keyCode) {
    return keyCode == 1 || keyCode == 200 || keyCode == 203 || keyCode == 205 || keyCode == 208;
}

EM_BOOL OnKey(int eventType, const EmscriptenKeyboardEvent* event, void*) {
    const int keyCode = KeyCodeForDomCode(event->code);
    if (keyCode < 0) return EM_FALSE;
    // Keys pressed while the page is held are lost, as on the desktops.
    const bool down = eventType == EMSCRIPTEN_EVENT_KEYDOWN;
    if (!down || web_kit_active() != 0) g_held[static_cast<size_t>(keyCode)] = down;
    return OwnKey(keyCode) ? EM_TRUE : EM_FALSE;
}

// Key-ups after the focus has gone go to another window, or nowhere.
EM_BOOL OnFocusLost(int, const EmscriptenFocusEvent*, void*) {
    ReleaseAllKeys();
    return EM_FALSE;
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* event, void*) {
    if (event->hidden) ReleaseAllKeys();
    return EM_FALSE;
}

}  // namespace

void StartKeyboard() {
    if (g_listening) return;
    g_listening = true;
    const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(window, nullptr, EM_FALSE, OnKey);
    emscripten_set_keyup_callback(window, nullptr, EM_FALSE, OnKey);
    emscripten_set_blur_callback(window, nullptr, EM_FALSE, OnFocusLost);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
}

void ReleaseAllKeys() { g_held.fill(false); }

bool PlatformKeyDown(int keyCode) {
    if (keyCode < 0 || keyCode > 255) return false;
    return g_held[static_cast<size_t>(keyCode)];
}
