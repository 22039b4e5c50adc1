// The high-density arithmetic; see display_scale.h.
#include "display_scale.h"

#include <algorithm>
#include <cstdint>

double ReadDpiValue(const char* text) {
    if (text == nullptr) return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    // By hand, not strtod: the locale must not decide what the decimal point is.
    double value = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p++ - '0');
        // Zeros in front count too, so "0000096" has seven digits and gives 0. Six whole digits at
        // most keep the value below a million.
        if (++digits > 6) return 0;
    }
    if (*p == '.') {
        ++p;
        double place = 0.1;
        while (*p >= '0' && *p <= '9') {
            value += (*p++ - '0') * place;
            place /= 10;
            ++digits;
        }
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '\0' || digits == 0 || !(value > 0)) return 0;
    return value;
}

int WholeScaleForDpi(double dpi) {
    constexpr double kBase = 96;
    // Written as a negated >= so that NaN takes this branch too and does not reach the cast.
    if (!(dpi >= 1.5 * kBase)) return 1;
    // The cap keeps the cast within int: 1e6 / 96 + 0.5 is cut to 10417.
    return static_cast<int>(std::min(dpi, 1e6) / kBase + 0.5);
}

int WholeScaleThatFits(int wanted, int frameWidth, int frameHeight, int width, int height) {
    if (frameWidth <= 0 || frameHeight <= 0) return 1;
    const int fits = std::min(width / frameWidth, height / frameHeight);
    return std::max(1, std::min(wanted, fits));
}

int ScaledLength(int units, int numerator, int denominator) {
    if (units <= 0 || numerator <= 0 || denominator <= 0) return units > 0 ? units : 0;
    const int64_t scaled =
        (static_cast<int64_t>(units) * numerator + denominator / 2) / denominator;
    // 5 units at 3/2 give (15 + 1) / 2 = 8. One unit at 1/4 gives 0, which the clamp lifts to 1.
    return static_cast<int>(std::clamp<int64_t>(scaled, 1, INT32_MAX));
}
