// The kit's own MIT-SHM image of the window (shm_image.cpp): shared memory the
// size of the window that the X server copies from, put on the window from an X
// connection of the kit's own with a completion event. Sending a frame never
// waits for the server; only writing into the image again waits until the
// server has read it for every put so far, and a frame later that is long done.
// SDL's window surface is the same kind of image, but SDL waits for the server
// (XSync) after each update. Which parts go up, and when, is present.cpp's.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>

struct ShmImage {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
    Uint32 format = SDL_PIXELFORMAT_UNKNOWN;  // the window's visual, as SDL names it
};

// An image of width x height for the window, in the pixel format of its visual.
// False with the reason, and nothing left open, where the X server cannot share
// memory with us (no MIT-SHM, a display on another machine, a visual we do not
// write, shared memory refused).
bool OpenShmImage(SDL_Window* window, int width, int height, ShmImage* image,
                  std::string* whyNot);

// Lets go of the image, once the server has finished with it.
void CloseShmImage();

// Sends the rectangle of the image to the same place in the window; returns at
// once. The image must not be written until FinishShmPuts.
void PutShmImage(int x, int y, int width, int height);

// Returns once the server has read the image for every put sent: at once when
// none is outstanding, otherwise after reading its completion events.
void FinishShmPuts();
