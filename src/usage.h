// What a command line asks for before any setting is read: the spinner itself,
// or only the usage or the version text. All pure but PrintText; making standard
// output reach a terminal at all is the platform entry's business.
#pragma once

#include <cstddef>

enum class Request { Run, Usage, Version };

// Usage for exactly "--help" or "-h", Version for exactly "--version" (white space
// around them aside); every other command line, including none, runs the spinner.
Request ReadRequest(const char* commandLine);

// One part of the --help text with the heading the manual page shows it under,
// so that the manual says exactly what --help says.
struct UsagePart {
    const char* heading;  // a manual page section: "SYNOPSIS", "KEYS", ...
    const char* text;     // lines ending in newlines; lines indented by two spaces are a table
};

// The parts in order: synopsis, description, settings, keys, exit codes, files.
const UsagePart* UsageParts(size_t* count);

// The text for --help: the parts above, a blank line between them. Ends with a
// newline.
const char* UsageText();

// "brelvo <version>" and a newline.
const char* VersionText();

// The text a request asks for, or null for Run.
const char* RequestedText(Request request);

// Writes the text to standard output: 0, or 1 when it could not be written
// (stdout closed or a full disk), as other command-line tools do.
int PrintText(const char* text);
