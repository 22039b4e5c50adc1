// The display lost for good while the program runs: the X server or the Wayland
// compositor has gone (or whatever stands for them, as far as a platform can
// tell). No later call on the connection can work, and Xlib would otherwise end
// the process itself with 1 and no word in the log; nor does the program ever
// learn of it from the kit's operations, so the kit ends the process itself, the
// same whichever platform noticed, as Initialise does for a second copy.
#pragma once
#include <string>

// Exit code 255, the -1 of a failure: this is not an end anyone asked for.
constexpr int kLostDisplayExitCode = 255;

// Logs the reason; while the kit runs, the shut-down lines as ShutDown writes
// them (without touching the platform, whose connection is dead); then says the
// reason once on standard error and ends the process. A second loss noticed on
// the way out (another connection of the same display) ends it at once.
[[noreturn]] void EndForLostDisplay(const std::string& reason);
