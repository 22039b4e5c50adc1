// The kit: every operation the spinner asks of the platform, as plain ints and
// doubles. Nothing here names SDL, X11 or any other library: the kit behind it is
// written once in kit/shared/ over one platform (kit/platform.h; the layers are
// drawn in docs/architecture.md), and a recording stand-in for tests is in kit/fake/.
//
// Convention: each operation returns an int, and -1 means failure. The reason for
// a failure goes to the log (AppLog.txt), never to the caller.
#pragma once

// Set the caption of the window that Initialise will create.
int SetWindowCaption(const char* caption);

// Nonzero: open a 640 x 480 window instead of taking over the display (the default).
int ChangeWindowMode(int windowed);

// Open the window or full screen, the keyboard and the drawing area; create the log.
// 0 on success, -1 when nothing usable could be set up. Ends the process with exit
// code 0 when another window of the kit's class already exists on the display.
int Initialise();

// The colour value that FillBox draws as (r, g, b); only the low 8 bits of each count.
int PackColour(int red, int green, int blue);

// Pictures loaded after this call are see-through where they have this colour.
int SetTransparentColour(int red, int green, int blue);

// A handle for DrawRotated, or -1 when the file cannot be read as a picture.
int LoadPicture(const char* fileName);

// -2 selects the hidden back buffer that Present shows.
int SelectDrawTarget(int target);

// 0 to carry on; -1 once the window has been closed.
int ProcessMessage();

// 1 exactly while the key with this code (DirectInput numbering, 0-255) is held.
int TestKey(int keyCode);

// Fill the draw target with black.
int ClearDrawTarget();

// Fill x1 <= x < x2, y1 <= y < y2 with a colour from PackColour.
int FillBox(int x1, int y1, int x2, int y2, int colour, int filled);

// Draw a picture with its centre at (x, y), scaled and turned clockwise by angle
// radians. -1 for an invalid handle.
int DrawRotated(int x, int y, double scale, double angle, int picture, int transparent,
                int mirrored);

// Show the back buffer; returns once per display refresh.
int Present();

// Close the window, restore the display and release everything.
int ShutDown();
