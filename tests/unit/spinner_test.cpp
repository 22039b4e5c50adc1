/*
 * Fixes the arithmetic of the spinning picture: how the angle advances each frame, how a key
 * action changes scale or direction, and which state a run starts from. StartSpin builds a Spin
 * from Settings, ApplyKeyAction changes it in place, and NextAngle works on plain values. Results
 * are compared exactly, so reordering the floating-point operations can break these tests.
 */
#include "spinner.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The limit is tested on the angle before the step is added. So 360 goes on to 361, and only 361
// restarts from 0 and yields 1.
TEST(NextAngle, Table) {
    struct Case {
        double angle;
        int direction;
        double step;
        double expected;
    };
    const std::vector<Case> cases = {
        {0, 1, 1, 1},       {359, 1, 1, 360},    {360, 1, 1, 361},  // strict: 360 steps on
        {361, 1, 1, 1},     {360.5, 1, 1, 1},                       // a wrap lands one step past 0
        {0, 2, 1, -1},      {-360, 2, 1, -361},  {-361, 2, 1, -1},
        {400, 1, 400, 400}, {-400, 2, 400, -400},                   // a step of 400 stands still
        {5, 0, 1, 6},       {5, 3, 1, 6},                           // only 2 turns backwards
        {0, 1, -1, -1},     {-1000, 1, -1, -1001},                  // negative steps never wrap
        {0, 2, -1, 1},      {1000, 2, -1, 1001},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NextAngle(c.angle, c.direction, c.step), c.expected)
            << "angle " << c.angle << " direction " << c.direction << " step " << c.step;
    }
}

// The angles 361 and 1 are the same orientation, so the picture holds still for one frame at the
// wrap.
TEST(NextAngle, DefaultStepDrawsEachOrientationOnceAndPausesAtTheWrap) {
    std::vector<double> drawn;
    double angle = 0;
    for (int frame = 0; frame < 364; ++frame) {
        drawn.push_back(angle);
        angle = NextAngle(angle, 1, 1.0);
    }
    EXPECT_EQ(drawn[360], 360);
    EXPECT_EQ(drawn[361], 361);
    EXPECT_EQ(drawn[362], 1);
    EXPECT_EQ(drawn[363], 2);
}

TEST(ApplyKeyAction, Table) {
    struct Case {
        KeyAction action;
        double scale;
        int direction;
    };
    const std::vector<Case> cases = {
        {KeyAction::None, 0.4, 2},          {KeyAction::Grow, 0.5, 2},
        {KeyAction::Shrink, 0.30000000000000004, 2},
        {KeyAction::TurnClockwise, 0.4, 1}, {KeyAction::TurnAnticlockwise, 0.4, 2},
    };
    for (const Case& c : cases) {
        Spin spin;
        // Starting from 2 lets the clockwise case show a change to 1, and the scaling cases show
        // that direction is left alone.
        spin.direction = 2;
        ApplyKeyAction(spin, c.action, 0.1);
        EXPECT_EQ(spin.scale, c.scale);
        EXPECT_EQ(spin.direction, c.direction);
    }
}

// Each step is rounded to double, so the scale drifts exactly as the original's did.
TEST(ApplyKeyAction, ScaleDriftsByDoubleRounding) {
    Spin down = StartSpin(Settings{});
    // Exact arithmetic would end at 0. Computing 0.4 - 40 * 0.01 in one go, or clamping at zero,
    // would not give this tiny negative remainder.
    for (int i = 0; i < 40; ++i) ApplyKeyAction(down, KeyAction::Shrink, 0.01);
    EXPECT_EQ(down.scale, -1.97758476261356e-16);

    Spin up = StartSpin(Settings{});
    for (int i = 0; i < 60; ++i) ApplyKeyAction(up, KeyAction::Grow, 0.01);
    EXPECT_EQ(up.scale, 1.0000000000000004);
}

TEST(StartSpin, FromSettings) {
    Settings settings;
    settings.startScale = 0.8;
    const Spin spin = StartSpin(settings);
    EXPECT_EQ(spin.scale, 0.8);
    EXPECT_EQ(spin.angle, 0.0);
    EXPECT_EQ(spin.direction, 1);
}

}  // namespace
