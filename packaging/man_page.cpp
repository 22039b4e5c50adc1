// Writes the manual page brelvo(1) from the parts of the --help text, so the two
// never tell different stories; only the name line and the notes on the
// packaged sample and README are the manual's own.
//
//   man_page VERSION OUTPUT
#include <cstdio>
#include <string>

#include "usage.h"

namespace {

// Text as roff shows it literally: backslashes and minus signs escaped, and a
// line that would start with a control character made plain text.
std::string Escaped(const std::string& line) {
    std::string out;
    for (char c : line) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// A part's text: paragraphs as filled text, lines indented by two spaces (the
// settings table) kept as they are, in columns.
std::string Body(const std::string& heading, const std::string& text) {
    std::string out;
    bool inTable = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (heading == "SYNOPSIS") {
            // "Usage: brelvo ..." and its aligned second line, as one block.
            const size_t name = line.find("brelvo");
            if (name == std::string::npos) continue;
            if (out.empty()) out += ".nf\n";
            out += Escaped(line.substr(name)) + "\n";
            continue;
        }
        const bool tableLine = line.rfind("  ", 0) == 0;
        if (tableLine && !inTable) out += ".PP\n.RS 2\n.nf\n";
        if (!tableLine && inTable) out += ".fi\n.RE\n";
        inTable = tableLine;
        if (line.empty()) {
            out += ".PP\n";
            continue;
        }
        out += Escaped(tableLine ? line.substr(2) : line) + "\n";
    }
    if (inTable) out += ".fi\n.RE\n";
    if (heading == "SYNOPSIS") out += ".fi\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: man_page VERSION OUTPUT\n");
        return 2;
    }
    const std::string version = argv[1];
    std::string page;
    page += ".TH BRELVO 1 \"\" \"brelvo " + Escaped(version) + "\" \"User Commands\"\n";
    page += ".SH NAME\nbrelvo \\- turn a picture about the centre of a window\n";
    size_t count = 0;
    const UsagePart* parts = UsageParts(&count);
    for (size_t i = 0; i < count; ++i) {
        page += std::string(".SH ") + parts[i].heading + "\n";
        page += Body(parts[i].heading, parts[i].text);
    }
    page += ".SH EXAMPLES\n"
            "The package comes with a sample picture. To see it turn, copy it into a\n"
            "folder of your own and start brelvo there:\n"
            ".PP\n.RS 2\n.nf\n"
            "mkdir \\-p ~/brelvo\n"
            "cp /usr/share/doc/brelvo/brelvo.bmp ~/brelvo/\n"
            "cd ~/brelvo && brelvo\n"
            ".fi\n.RE\n"
            ".PP\n"
            "Any BMP, PNG or JPEG picture named brelvo.bmp works the same way; the\n"
            "arrow keys change its size and direction, and Escape ends.\n"
            ".SH SEE ALSO\n"
            "/usr/share/doc/brelvo/README.md, which describes every setting, and beside\n"
            "it in docs/: log.md, the log and exit codes in full; pictures.md, the\n"
            "picture formats; displays.md, full screen and high-density displays;\n"
            "platforms.md, X11, Wayland, Windows and the web page.\n";
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    const bool written = std::fputs(page.c_str(), out) >= 0;
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "man_page: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
