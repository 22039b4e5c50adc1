// What the Win32 kit's files tell each other: the window (window.cpp), the
// keyboard messages (keyboard.cpp), the present path (present.cpp), the display
// density (dpi.cpp) and the display modes (display_mode.cpp). Nothing here is
// seen outside kit/win32/.
#pragma once
#include "windows_lean.h"  // first: the other Windows headers need it

#include <string>

#include "../core/framebuffer.h"
#include "../core/pixel_format.h"

// ---- keyboard.cpp
void NoteKeyMessage(WPARAM virtualKey, LPARAM flags, bool down);
void ForgetKeys();          // focus lost: keys held then are lost
void ResetKeyboard();       // a new window: the held-at-start keys are looked at again

// ---- window.cpp
void NotePassEnded();  // a present ended the pass: the next look at the messages reads all

// ---- present.cpp
// Chooses how frames reach `window` (the compositor's vertical blank, or the
// shared pacer at refreshHz, 60 when unknown) and makes the back buffer.
void OpenPresent(HWND window, PixelFormat format, double refreshHz);
void ClosePresent();
void ReplanPresent(PixelFormat format);  // the client area or the screen format changed
void RepaintWindow(HDC dc);              // WM_PAINT: the last frame again
void NoteWholeFrameDue();                // the next present sends the whole frame
Framebuffer& PresentBackBuffer();

// ---- dpi.cpp
constexpr int kBaseDpi = 96;  // 100 %
int SystemDpi();
int WindowDpi(HWND window);  // the monitor's it is on
// The window's rectangle around a client area at its origin, at a DPI.
RECT OuterRect(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, int dpi);

// ---- display_mode.cpp
struct ScreenMode {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int refreshHz = 0;  // 0 when the display does not say (0 or 1 reported)
};
ScreenMode CurrentScreenMode();

// Switches to 640 x 480 at 16 bits, else at the desktop's depth; false when the
// display takes neither (then the frame is scaled on the current mode).
bool EnterFullScreenMode(const ScreenMode& desktop);
bool ReenterFullScreenMode();  // the mode EnterFullScreenMode set, again
void LeaveFullScreenMode();    // the desktop's own mode back; safe to call twice
