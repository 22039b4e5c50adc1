// The entry in a web page: the page's query string arrives as the one argument,
// the raw command-line text. The exit code goes to the page through
// emscripten_force_exit, since a return from main after the loop has slept in
// the browser would not reach it.
#include <emscripten.h>

#include <string>

#include "program.h"
#include "settings.h"
#include "usage.h"

int main(int argc, char** argv) {
    const std::string commandLine = JoinArguments(argc, argv);
    if (const char* text = RequestedText(ReadRequest(commandLine.c_str())))
        emscripten_force_exit(PrintText(text));
    emscripten_force_exit(RunSpinner(commandLine.c_str()));
    return 0;  // not reached
}
