// The Windows process entry: Windows hands over the raw text after the program's
// name, which the settings reader takes as it is, and the spinner's result
// becomes the exit code (-1 after a failed start). Started from a console, the
// program's messages on standard error, and --help, go to that console.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>

#include "program.h"
#include "usage.h"

namespace {

// A windowed program started from a console gets no standard handles, so
// "cannot start" would reach nobody. Handles it did get (redirected, or Wine's
// own) are left alone; with no console to attach to, the log alone has it.
void ReachParentConsole() {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error != nullptr && error != INVALID_HANDLE_VALUE) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // and then stdout must stay as it is
    std::FILE* ignored = std::freopen("CONOUT$", "w", stderr);
    ignored = std::freopen("CONOUT$", "w", stdout);
    (void)ignored;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    ReachParentConsole();
    if (const char* text = RequestedText(ReadRequest(commandLine))) return PrintText(text);
    return RunSpinner(commandLine);
}
