// The process entry: the arguments become the raw command-line text, and the
// spinner's result becomes the exit code (-1 shows as 255 in the shell).
#include <string>

#include "program.h"
#include "settings.h"
#include "usage.h"

int main(int argc, char** argv) {
    const std::string commandLine = JoinArguments(argc, argv);
    if (const char* text = RequestedText(ReadRequest(commandLine.c_str()))) return PrintText(text);
    return RunSpinner(commandLine.c_str());
}
