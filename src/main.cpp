// The process entry: the arguments become the raw command-line text, and the
// spinner's result becomes the exit code (-1 shows as 255 in the shell).
#include <cstdio>
#include <string>

#include "program.h"
#include "settings.h"
#include "usage.h"

namespace {

// 1 when the text could not be written (stdout closed or a full disk), as other
// command-line tools do.
int Print(const char* text) {
    std::fputs(text, stdout);
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string commandLine = JoinArguments(argc, argv);
    if (const char* text = RequestedText(ReadRequest(commandLine.c_str()))) return Print(text);
    return RunSpinner(commandLine.c_str());
}
