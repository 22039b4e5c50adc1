// Fuzzes the settings reader over arbitrary command-line text, checked against
// a second reading made a different way: plain strtod on the rest of the text
// (the fuzzer never leaves the "C" locale), with the forms that strtod accepts
// but the settings refuse (hex, inf, nan) cut back by hand. Does not fuzz the
// joining of arguments beyond splitting the text at NULs.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "settings.h"

namespace {

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The next number and where it ends, or false when none can be read there.
bool ReadOne(const char* text, double* value, const char** end) {
    const char* p = text;
    while (IsCSpace(*p)) ++p;
    const char* body = (*p == '+' || *p == '-') ? p + 1 : p;
    const bool startsNumber = IsDigit(body[0]) || (body[0] == '.' && IsDigit(body[1]));
    if (!startsNumber) return false;
    if (body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        // Only the "0" is decimal; the "x" stops the reading there.
        *value = *p == '-' ? -0.0 : 0.0;
        *end = body + 1;
        return true;
    }
    char* stop = nullptr;
    *value = std::strtod(p, &stop);
    *end = stop;
    return stop > p;
}

Settings Reference(const char* text) {
    Settings settings;
    if (text[0] == '\0') return settings;
    double numbers[7] = {};
    const char* position = text;
    for (double& number : numbers) {
        const char* end = nullptr;
        if (!ReadOne(position, &number, &end)) {
            number = 0;
            break;
        }
        position = end;
    }
    settings.startScale = numbers[0];
    settings.red = TruncateToInt(numbers[1]);
    settings.green = TruncateToInt(numbers[2]);
    settings.blue = TruncateToInt(numbers[3]);
    settings.scaleStep = numbers[4];
    settings.turnStep = numbers[5];
    settings.fullScreen = TruncateToInt(numbers[6]);
    return settings;
}

bool SameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool Same(const Settings& a, const Settings& b) {
    return SameDouble(a.startScale, b.startScale) && a.red == b.red && a.green == b.green &&
           a.blue == b.blue && SameDouble(a.scaleStep, b.scaleStep) &&
           SameDouble(a.turnStep, b.turnStep) && a.fullScreen == b.fullScreen;
}

// What truncation toward zero must give, worked out without a float-to-int cast
// of an out-of-range value.
void CheckTruncation(double value) {
    const int got = TruncateToInt(value);
    if (!(value > -2147483649.0 && value < 2147483648.0)) {
        if (got != INT_MIN) std::abort();
        return;
    }
    const double t = value < 0 ? -static_cast<double>(static_cast<int64_t>(-value))
                               : static_cast<double>(static_cast<int64_t>(value));
    if (static_cast<double>(got) != t) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The text ends at the first NUL, as a C string would; what follows is split
    // at NULs into arguments for the joiner.
    std::string text(reinterpret_cast<const char*>(data), size);
    const std::string line(text.c_str());

    const Settings got = ReadSettings(line.c_str());
    if (!Same(got, Reference(line.c_str()))) std::abort();
    CheckTruncation(got.startScale);
    CheckTruncation(got.turnStep);

    std::vector<std::string> pieces;
    size_t from = 0;
    for (;;) {
        const size_t nul = text.find('\0', from);
        pieces.push_back(
            text.substr(from, nul == std::string::npos ? std::string::npos : nul - from));
        if (nul == std::string::npos) break;
        from = nul + 1;
    }
    std::vector<const char*> argv{"brelvo"};
    std::string expected;
    for (const std::string& piece : pieces) {
        if (argv.size() > 1) expected += ' ';
        expected += piece;
        argv.push_back(piece.c_str());
    }
    const std::string joined = JoinArguments(static_cast<int>(argv.size()), argv.data());
    if (joined != expected) std::abort();
    ReadSettings(joined.c_str());
    return 0;
}
