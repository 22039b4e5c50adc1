// The SDL window itself, for the few kit files that must ask the platform about
// it directly (keyboard.cpp). Null outside Initialise .. ShutDown.
#pragma once

struct SDL_Window;
SDL_Window* KitWindow();
