// The kit's life between Initialise and ShutDown as every operation sees it
// (hold.cpp): whether it runs, whether its window has closed, and the hold while
// the window is inactive. The drawing operations and present hold here;
// window_life.cpp starts and ends the life. The screen's format and back buffer
// are the platform's (PlatformScreenFormat, PlatformBackBuffer).
#pragma once
#include <cstdint>

void StartKitLife(bool fullscreen);  // Initialise succeeded
void EndKitLife();                   // ShutDown has run, or Initialise failed

bool KitRunning();     // Initialise succeeded and ShutDown has not run
bool KitFullScreen();  // running on the full screen rather than in a window

// A change of the desktop's mode closed the window: from now on it counts as closed.
void CloseForDisplayChange();

// Blocks while the window is inactive or minimised; false once it has been closed.
// Coming back in full screen takes the display back and reloads the pictures.
bool WaitWhileInactive();

// How long the loop was held since the last call (present counts it against the
// active time of the shut-down line).
int64_t TakeHeldNs();
