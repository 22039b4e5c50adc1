// The kit's life as the shared operations see it (window_life.cpp): valid between
// a successful Initialise and ShutDown. The screen's format and back buffer are
// the platform's (PlatformScreenFormat, PlatformBackBuffer).
#pragma once

bool KitRunning();  // Initialise succeeded and ShutDown has not run

// Blocks while the window is inactive or minimised; false once it has been closed.
// Coming back in full screen takes the display back and reloads the pictures.
bool WaitWhileInactive();
