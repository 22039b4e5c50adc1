// Software drawing into a Framebuffer: clear, filled box and the rotated picture.
// Pure functions of their inputs; they clip to the framebuffer and touch nothing
// outside it.
#pragma once
#include <cstdint>

#include "frame_rect.h"
#include "framebuffer.h"
#include "picture.h"

void ClearFrame(Framebuffer& target);

// Fills x1 <= x < x2, y1 <= y < y2 (clipped) with a value already in target.format.
void FillRect(Framebuffer& target, int x1, int y1, int x2, int y2, uint32_t colour);

struct RotatedDraw {
    double centreX = 0;  // where the picture's centre lands
    double centreY = 0;
    double scale = 1;    // negative: turned a further 180 degrees; 0: nothing drawn
    double angle = 0;    // radians, clockwise on screen
    bool transparent = true;
    bool mirrored = false;
};

// Nearest-neighbour, clipped to the target, with cost bounded by the pixels it
// covers there whatever the scale. NaN or infinite values draw nothing. Nothing
// is drawn when picture.format differs from target.format or a side of the
// picture exceeds 65536 pixels.
void DrawRotatedPicture(Framebuffer& target, const Picture& picture, const RotatedDraw& how);

// The same, touching only the pixels inside `clip`: each of them comes out exactly
// as the whole draw would leave it, so a frame can be redrawn piece by piece.
void DrawRotatedPicture(Framebuffer& target, const Picture& picture, const RotatedDraw& how,
                        const FrameRect& clip);

// A rectangle holding every pixel the draw may touch in a target of this size:
// the union of the runs it would solve, row by row. Empty when it draws nothing.
FrameRect RotatedFootprint(int targetWidth, int targetHeight, const Picture& picture,
                           const RotatedDraw& how);
