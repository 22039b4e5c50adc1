// Reading the settings. strtod would do, but it honours the C locale's decimal
// separator and accepts hex, inf and nan; the numbers here are plain decimals
// whatever the user's locale, so the extent of each number is scanned here and
// only that text is handed to strtod_l under the "C" locale.
#include "settings.h"

#include <climits>
#include <clocale>
#include <cstddef>
#include <cstdlib>
#include <locale.h>

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the decimal number at `text` (after white space), or 0 when there is
// none. `start` receives the offset of its first character.
size_t ScanDecimal(const char* text, size_t* start) {
    size_t i = 0;
    while (IsSpace(text[i])) ++i;
    *start = i;
    if (text[i] == '+' || text[i] == '-') ++i;
    size_t digits = 0;
    while (IsDigit(text[i])) ++i, ++digits;
    if (text[i] == '.') {
        ++i;
        while (IsDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (text[i] == 'e' || text[i] == 'E') {
        size_t j = i + 1;
        if (text[j] == '+' || text[j] == '-') ++j;
        if (IsDigit(text[j])) {
            while (IsDigit(text[j])) ++j;
            i = j;
        }
    }
    return i;
}

double ParseInCLocale(const std::string& number) {
#ifdef _WIN32
    static const _locale_t cLocale = _create_locale(LC_ALL, "C");
    return _strtod_l(number.c_str(), nullptr, cLocale);
#else
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return strtod_l(number.c_str(), nullptr, cLocale);
#endif
}

}  // namespace

std::string JoinArguments(int argc, const char* const* argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return text;
}

int TruncateToInt(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT_MIN;
    return static_cast<int>(value);
}

Settings ReadSettings(const char* commandLine) {
    Settings settings;
    if (commandLine == nullptr || commandLine[0] == '\0') return settings;

    double numbers[7] = {};
    const char* position = commandLine;
    for (double& number : numbers) {
        size_t start = 0;
        const size_t end = ScanDecimal(position, &start);
        if (end == 0) break;  // unreadable: this and all later numbers stay 0
        number = ParseInCLocale(std::string(position + start, end - start));
        position += end;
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
