// The frame loop's state and its pure steps: the angle update and the arrow
// keys' effect. The loop itself, which asks the kit, is in program.cpp.
#pragma once
#include "settings.h"

// Degrees to radians with pi rounded to single precision first (3.1415927410125732
// / 180), as the original program computed it; the double pi / 180 would turn the
// picture by a visibly different amount after many frames.
constexpr double kDegreesToRadians = 0.017453293005625408;

struct Spin {
    double scale = 0.4;
    double angle = 0.0;  // degrees
    int direction = 1;   // 1: the angle grows (clockwise); 2: it shrinks
};

enum class KeyAction { None, Grow, Shrink, TurnClockwise, TurnAnticlockwise };

Spin StartSpin(const Settings& settings);

// The angle after one frame. The comparisons are strict and a wrap jumps to one
// step past zero rather than subtracting 360, so 361 and 1 each show for a frame.
double NextAngle(double angle, int direction, double turnStep);

void ApplyKeyAction(Spin& spin, KeyAction action, double scaleStep);
