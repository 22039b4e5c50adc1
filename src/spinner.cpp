/*
 * Steps the turn and size of the picture; nothing is kept here, so the caller's Spin carries all
 * state between frames.
 */
#include "spinner.h"

Spin StartSpin(const Settings& settings) {
    Spin spin;
    spin.scale = settings.startScale;
    return spin;
}

double NextAngle(double angle, int direction, double turnStep) {
    // The limit is tested before stepping: with step 1 the angle goes -360, -361, -1.
    if (direction == 2) return angle < -360.0 ? -turnStep : angle - turnStep;
    return angle > 360.0 ? turnStep : angle + turnStep;
}

void ApplyKeyAction(Spin& spin, KeyAction action, double scaleStep) {
    switch (action) {
        case KeyAction::Grow: spin.scale = spin.scale + scaleStep; break;
        case KeyAction::Shrink: spin.scale = spin.scale - scaleStep; break;
        case KeyAction::TurnClockwise: spin.direction = 1; break;
        case KeyAction::TurnAnticlockwise: spin.direction = 2; break;
        case KeyAction::None: break;
    }
}
