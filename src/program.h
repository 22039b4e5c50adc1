// The spinner: reads the settings, sets the kit up, runs the frame loop and
// shuts the kit down. Returns the process exit code.
#pragma once

int RunSpinner(const char* commandLine);
