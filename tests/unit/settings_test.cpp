/*
 * Pins down how a command line becomes a Settings value: up to seven numbers, read in order as
 * start scale, red, green, blue, scale step, turn step and full screen. The main table feeds text
 * to ReadSettings and compares every field through ExpectSame. Further tests cover overflow, very
 * long input and a locale with a decimal comma. JoinArguments, which builds one text from separate
 * arguments, and TruncateToInt, which defines the conversion for the integer fields, are checked
 * on their own.
 */
#include "settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct SettingsCase {
    const char* commandLine;
    Settings expected;
};

// Doubles are compared exactly, so even a last-bit difference in parsing fails. The trace names
// the table row, since the failing line is the same for all of them.
void ExpectSame(const Settings& actual, const Settings& expected, const char* commandLine) {
    SCOPED_TRACE(commandLine == nullptr ? "(null)" : commandLine);
    EXPECT_EQ(actual.startScale, expected.startScale);
    EXPECT_EQ(actual.red, expected.red);
    EXPECT_EQ(actual.green, expected.green);
    EXPECT_EQ(actual.blue, expected.blue);
    EXPECT_EQ(actual.scaleStep, expected.scaleStep);
    EXPECT_EQ(actual.turnStep, expected.turnStep);
    EXPECT_EQ(actual.fullScreen, expected.fullScreen);
}

TEST(ReadSettings, Table) {
    const Settings defaults;
    // Defaults apply only to a null or empty text. Once there is any text, even a single blank,
    // fields without a number become 0 instead: "0.8" gives no colour and no steps. Integer fields
    // drop the fraction and are not clamped, so 300 and -1 survive as colours, -7.9 becomes -7,
    // and a full screen value of 0.5 becomes 0.
    const std::vector<SettingsCase> cases = {
        {nullptr, defaults},
        {"", defaults},
        {"0.8", {0.8, 0, 0, 0, 0.0, 0.0, 0}},
        {"0.4 127 127 127 0.01 1 1", {0.4, 127, 127, 127, 0.01, 1.0, 1}},
        {"0.4 127 127 127 0.01 1 0.5", {0.4, 127, 127, 127, 0.01, 1.0, 0}},
        {"1 300 -1 -7.9", {1.0, 300, -1, -7, 0.0, 0.0, 0}},
        // The first unreadable number and every later one are 0.
        {"0.5 10 x 30 0.1 2 1", {0.5, 10, 0, 0, 0.0, 0.0, 0}},
        {"0.5 10 20 30 0.1 2 1 trailing text", {0.5, 10, 20, 30, 0.1, 2.0, 1}},
        // Decimal form only: hex stops after its "0", inf and nan are not numbers.
        {"0x10 5", {0.0, 0, 0, 0, 0.0, 0.0, 0}},
        {"inf 5", {0.0, 0, 0, 0, 0.0, 0.0, 0}},
        {"1 nan 5", {1.0, 0, 0, 0, 0.0, 0.0, 0}},
        // Forms strtod accepts: signs, bare points, exponents, any white space.
        {" \t+.5\n-2.\r3e1 4E+0 5e-1 -.25e1", {0.5, -2, 30, 4, 0.5, -2.5, 0}},
        // An exponent without digits is not part of the number, so reading stops.
        {"2e 1", {2.0, 0, 0, 0, 0.0, 0.0, 0}},
        {"2e+ 1", {2.0, 0, 0, 0, 0.0, 0.0, 0}},
        {"- 1", {0.0, 0, 0, 0, 0.0, 0.0, 0}},
        {".", {0.0, 0, 0, 0, 0.0, 0.0, 0}},
        {" ", {0.0, 0, 0, 0, 0.0, 0.0, 0}},
        // Out of int range gives INT_MIN, as the x86 truncating conversion does.
        {"1e300 1e300 -1e300 2147483648 1 1 -2147483649",
         {1e300, INT_MIN, INT_MIN, INT_MIN, 1.0, 1.0, INT_MIN}},
        {"0 2147483647.9 -2147483648.9", {0.0, 2147483647, INT_MIN, 0, 0.0, 0.0, 0}},
        {"1e-320 1e400", {1e-320, INT_MIN, 0, 0, 0.0, 0.0, 0}},
    };
    for (const SettingsCase& c : cases) ExpectSame(ReadSettings(c.commandLine), c.expected, c.commandLine);
}

// Overflow and underflow do not count as unreadable: reading goes on past 1e400, and the later
// -1e400 still reaches its own field.
TEST(ReadSettings, HugeNumbersKeepTheirDoubleValue) {
    const Settings s = ReadSettings("1e400 0 0 0 -1e400 1e-400");
    EXPECT_EQ(s.startScale, HUGE_VAL);
    EXPECT_EQ(s.scaleStep, -HUGE_VAL);
    EXPECT_EQ(s.turnStep, 0.0);
}

TEST(ReadSettings, VeryLongTextIsReadWithoutTrouble) {
    // The second number has 100000 digits and overflows a double, so red takes the out-of-range
    // result, while green has no number left and is 0.
    std::string text = "0." + std::string(100000, '5') + " " + std::string(100000, '9');
    const Settings s = ReadSettings(text.c_str());
    EXPECT_DOUBLE_EQ(s.startScale, 0.5555555555555556);
    EXPECT_EQ(s.red, INT_MIN);
    EXPECT_EQ(s.green, 0);
}

// A German locale uses "," as its decimal separator; the settings must not care.
TEST(ReadSettings, IgnoresTheCLocale) {
#ifdef _WIN32
    ASSERT_TRUE(std::setlocale(LC_ALL, "de-DE") != nullptr ||
                std::setlocale(LC_ALL, "German_Germany.1252") != nullptr)
        << "no German locale";
#elif defined(__EMSCRIPTEN__)
    GTEST_SKIP() << "emscripten's C library reads numbers the C way in every locale";
#else
    const std::string dir = testing::TempDir() + "brelvo-locales";
    const std::string make = "mkdir -p " + dir + " && localedef -i de_DE -f UTF-8 " + dir +
                             "/de_DE.UTF-8 2>/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0) << "localedef could not build de_DE.UTF-8";
    // Must be set before setlocale, which looks there for the locale just built.
    setenv("LOCPATH", dir.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
#endif
    // Without a comma in force the check below would pass for a parser that does follow the
    // locale. Such a parser would stop "0.5" after its "0".
    ASSERT_EQ(std::string(localeconv()->decimal_point), ",");

    const Settings s = ReadSettings("0.5 1 2 3 0.25 1.5");
    // The locale belongs to the whole process, so it is put back before the results are checked.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(s.startScale, 0.5);
    EXPECT_EQ(s.scaleStep, 0.25);
    EXPECT_EQ(s.turnStep, 1.5);
}

TEST(JoinArguments, SingleSpacesAndAbsence) {
    const char* none[] = {"brelvo"};
    const char* empty[] = {"brelvo", ""};
    // The program name is skipped and an empty argument still gets its separators, hence two
    // spaces between "0.5" and "1 2".
    const char* several[] = {"brelvo", "0.5", "", "1 2"};
    EXPECT_EQ(JoinArguments(1, none), "");
    EXPECT_EQ(JoinArguments(2, empty), "");
    EXPECT_EQ(JoinArguments(4, several), "0.5  1 2");
}

// A plain cast is undefined for NaN and for values outside the int range, so these all map to
// INT_MIN. That makes INT_MIN ambiguous: it is also the proper result for -2147483648.0.
TEST(TruncateToInt, DefinedForEveryDouble) {
    EXPECT_EQ(TruncateToInt(-0.9), 0);
    EXPECT_EQ(TruncateToInt(2147483647.0), INT_MAX);
    EXPECT_EQ(TruncateToInt(-2147483648.0), INT_MIN);
    EXPECT_EQ(TruncateToInt(2147483648.0), INT_MIN);
    EXPECT_EQ(TruncateToInt(HUGE_VAL), INT_MIN);
    EXPECT_EQ(TruncateToInt(-HUGE_VAL), INT_MIN);
    EXPECT_EQ(TruncateToInt(std::nan("")), INT_MIN);
}

}  // namespace
