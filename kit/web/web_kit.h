// The browser functions of library_web_kit.js, as the web platform's C++ sees
// them. Those marked "waits" are asynchronous: the program's stack is put aside
// (ASYNCIFY) while the browser runs, and the call returns when they are done.
#pragma once
#include <cstdint>

extern "C" {
void web_kit_set_caption(const char* text);
char* web_kit_open(int fullScreen);  // null, or the reason it failed (malloc'd)
void web_kit_close();
int web_kit_active();
double web_kit_pixel_ratio();  // the page's devicePixelRatio
int web_kit_close_requested();
int web_kit_wait_active();  // waits; 1 active again, 0 asked to close
int web_kit_present(const uint8_t* rgba, int x0, int y0, int x1, int y1);  // waits
double web_kit_now_ms();
int web_kit_claim(const char* name);  // waits; 1 taken, 0 held elsewhere, -1 no locks
void web_kit_release_claim();
// Waits; null, or the reason it failed (malloc'd). On success *pixels is malloc'd RGBA.
char* web_kit_decode(const uint8_t* data, int size, int* width, int* height, uint8_t** pixels);
}

// Starts following the keyboard (keyboard.cpp); from the window's opening on.
void StartKeyboard();

// Clears every held key: the page lost the focus or went out of sight, and the
// key-up events will go elsewhere (keyboard.cpp).
void ReleaseAllKeys();
