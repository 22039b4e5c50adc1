// The seven settings read from the command-line text. Pure: no kit, no globals,
// and independent of the C locale.
#pragma once
#include <string>

struct Settings {
    double startScale = 0.4;
    int red = 127;
    int green = 127;
    int blue = 127;
    double scaleStep = 0.01;
    double turnStep = 1.0;  // degrees per frame
    int fullScreen = 0;     // 0: in a window
};

// The program's arguments joined by single spaces, as the raw command-line text
// the settings are read from. No arguments gives the empty text.
std::string JoinArguments(int argc, const char* const* argv);

// Null or empty text gives the defaults. Otherwise seven decimal numbers are read
// in turn (sign, digits, optional point, optional exponent; no hex, inf or nan);
// the first one that cannot be read is 0 and so is every one after it.
Settings ReadSettings(const char* commandLine);

// Truncation toward zero; NaN and values outside int give INT_MIN, which is what
// the x86 truncating conversion produces, instead of undefined behaviour.
int TruncateToInt(double value);
