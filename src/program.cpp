// Set-up order and the frame loop, in the order the user sees things happen.
// Only the results of Initialise, ProcessMessage, TestKey, PackColour and
// LoadPicture matter here; a failed load leaves handle -1, which draws nothing.
#include "program.h"

#include "kit.h"
#include "settings.h"
#include "spinner.h"

namespace {

constexpr const char* kCaption = "brelvo";
constexpr const char* kPictureFile = "brelvo.bmp";
constexpr int kBackBuffer = -2;
constexpr int kAreaWidth = 640;
constexpr int kAreaHeight = 480;

// Key codes in the kit's numbering: the dedicated arrows, not the keypad's.
constexpr int kKeyEscape = 1;
constexpr int kKeyUp = 200;
constexpr int kKeyLeft = 203;
constexpr int kKeyRight = 205;
constexpr int kKeyDown = 208;

// At most one arrow acts per pass; the first held one in this order wins, and
// the later ones are not even asked about.
KeyAction ReadArrowKeys() {
    if (TestKey(kKeyUp) == 1) return KeyAction::Grow;
    if (TestKey(kKeyDown) == 1) return KeyAction::Shrink;
    if (TestKey(kKeyRight) == 1) return KeyAction::TurnClockwise;
    if (TestKey(kKeyLeft) == 1) return KeyAction::TurnAnticlockwise;
    return KeyAction::None;
}

}  // namespace

int RunSpinner(const char* commandLine) {
    const Settings settings = ReadSettings(commandLine);

    SetWindowCaption(kCaption);
    if (settings.fullScreen == 0) ChangeWindowMode(1);
    if (Initialise() == -1) return -1;
    const int background = PackColour(settings.red, settings.green, settings.blue);
    SetTransparentColour(255, 0, 255);
    const int picture = LoadPicture(kPictureFile);
    SelectDrawTarget(kBackBuffer);
    Spin spin = StartSpin(settings);

    while (ProcessMessage() == 0) {
        if (TestKey(kKeyEscape) != 0) break;
        ClearDrawTarget();
        FillBox(0, 0, kAreaWidth, kAreaHeight, background, 1);
        DrawRotated(kAreaWidth / 2, kAreaHeight / 2, spin.scale, spin.angle * kDegreesToRadians,
                    picture, 1, 0);
        spin.angle = NextAngle(spin.angle, spin.direction, settings.turnStep);
        Present();
        ApplyKeyAction(spin, ReadArrowKeys(), settings.scaleStep);
    }
    ShutDown();
    return 0;
}
