// The kit's log on this platform's real files (a folder of the test's own): a
// fresh file of whole CR LF lines, never written through a link or another file
// put in its place, cut back to its whole lines when a write falls short, and
// one line on standard error when it stops.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <system_error>
#include <thread>

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include <sys/resource.h>

#include <csignal>
#endif

#include "kit_log.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

const std::regex kStopped("^[^:\\n]+: the log AppLog\\.txt stopped: [^\\n]+\\n$");

// Each test in a fresh working folder of its own, left again afterwards.
class LogFile : public testing::Test {
protected:
    void SetUp() override {
        const fs::path base = fs::temp_directory_path();
        for (int i = 0; folder_.empty(); ++i) {
            fs::path candidate = base / ("brelvo-log-test-" + std::to_string(i));
            std::error_code error;
            if (fs::create_directory(candidate, error)) folder_ = candidate;
            ASSERT_LT(i, 10000) << "no folder of our own under " << base;
        }
        previous_ = fs::current_path();
        fs::current_path(folder_);
    }

    void TearDown() override {
        StartLog();  // lets go of the file, so that the folder can go
        fs::current_path(previous_);
        std::error_code error;
        fs::remove_all(folder_, error);
    }

    fs::path folder_;
    fs::path previous_;
};

TEST_F(LogFile, StartsAFreshFileOfWholeCrLfLines) {
    Write("AppLog.txt", "an older run's log\r\nand a torn li");
    StartLog();
    KitLog("first");
    {
        LogSection section("section");
        KitLog("inside, %d deep", 1);
    }
    KitLog("after");
    const std::string text = Read("AppLog.txt");
    EXPECT_TRUE(std::regex_match(text, std::regex("\\d+:first\\r\\n\\d+:section\\r\\n"
                                                  "\\d+:\\tinside, 1 deep\\r\\n\\d+:after\\r\\n")))
        << text;
}

// Each line's milliseconds count from the first line, which says 0 even when the
// process was held up between making the file and writing to it; the next line
// counts the time since.
TEST_F(LogFile, TheFirstLineSaysZeroAndTheNextTheTimeSinceIt) {
    StartLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    KitLog("first");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    KitLog("second");
    const std::string text = Read("AppLog.txt");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, std::regex("0:first\\r\\n(\\d+):second\\r\\n")))
        << text;
    EXPECT_GE(std::stoi(match[1].str()), 30) << text;
}

TEST_F(LogFile, ALinkAtStartIsRemovedAndItsTargetLeftAlone) {
    Write("other.txt", "someone else's file\n");
    std::error_code error;
    fs::create_symlink("other.txt", "AppLog.txt", error);
    if (error) GTEST_SKIP() << "this system makes no symbolic links here: " << error.message();
    StartLog();
    KitLog("ours");
    EXPECT_EQ(Read("other.txt"), "someone else's file\n");
    EXPECT_FALSE(fs::is_symlink("AppLog.txt"));
    EXPECT_TRUE(std::regex_match(Read("AppLog.txt"), std::regex("\\d+:ours\\r\\n")));
}

TEST_F(LogFile, ADirectoryInItsPlaceAtStartMeansNoLogAndNoWord) {
    fs::create_directory("AppLog.txt");
    testing::internal::CaptureStderr();
    StartLog();
    KitLog("nowhere to go");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(fs::is_directory("AppLog.txt"));
    EXPECT_TRUE(fs::is_empty("AppLog.txt"));
}

#ifdef _WIN32
// Windows lets nobody rename or delete the file while it is written, so nothing
// can take its place: the log goes on. (Under Wine a Unix program can; the
// end-to-end tests do that.)
TEST_F(LogFile, NothingCanTakeItsPlaceWhileItIsWritten) {
    StartLog();
    KitLog("before");
    Write("other.txt", "someone else's file\n");
    std::error_code error;
    fs::rename("AppLog.txt", "moved.txt", error);
    EXPECT_TRUE(error) << "the log was renamed while open";
    fs::remove("AppLog.txt", error);
    EXPECT_TRUE(error) << "the log was deleted while open";
    testing::internal::CaptureStderr();
    KitLog("after");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(std::regex_match(Read("AppLog.txt"),
                                 std::regex("\\d+:before\\r\\n\\d+:after\\r\\n")));
}
#else
// Our file is moved aside (a rename keeps it the same file), and something else
// is put at its name. Nothing more is written, to either; standard error says
// so once.
TEST_F(LogFile, StopsOnceSomethingElseTakesItsPlace) {
    struct Replacement {
        const char* what;
        void (*put)();
        const char* nameHolds;  // afterwards, whatever is at the name
    };
    const Replacement cases[] = {
        {"a link to another file", [] { fs::create_symlink("other.txt", "AppLog.txt"); },
         "someone else's file\n"},
        {"another file", [] { Write("AppLog.txt", "a file of someone else's\n"); },
         "a file of someone else's\n"},
        {"nothing", [] {}, nullptr},
    };
    for (const Replacement& c : cases) {
        SCOPED_TRACE(c.what);
#ifdef __EMSCRIPTEN__
        // emscripten's fstat looks the open file up again by its name, so a
        // plain file put there looks like ours; in the page no one else can.
        if (std::string(c.what) == "another file") continue;
#endif
        fs::remove("ours.txt");
        Write("other.txt", "someone else's file\n");
        StartLog();
        KitLog("before");
        fs::rename("AppLog.txt", "ours.txt");
        c.put();
        testing::internal::CaptureStderr();
        KitLog("after");
        KitLog("later");
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(std::regex_match(told, kStopped)) << told;
        EXPECT_TRUE(std::regex_match(Read("ours.txt"), std::regex("\\d+:before\\r\\n")));
        EXPECT_EQ(Read("other.txt"), "someone else's file\n");
        if (c.nameHolds != nullptr) {
            EXPECT_EQ(Read("AppLog.txt"), c.nameHolds);
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status("AppLog.txt")));
        }
        fs::remove("AppLog.txt");
    }
}
#endif

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
// A file that can take only part of a line, as on a full disk: here a limit on
// the size of files this process writes, which cuts a write short the same way.
TEST_F(LogFile, AWriteThatFallsShortLeavesOnlyWholeLines) {
    StartLog();
    for (int i = 0; i < 100; ++i) KitLog("line %d of those before the limit", i);
    const std::string before = Read("AppLog.txt");
    ASSERT_TRUE(std::regex_match(before, std::regex("(\\d+:line \\d+ [^\\r\\n]*\\r\\n){100}")));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);  // a failed write, not a kill
    rlimit limited = saved;
    limited.rlim_cur = static_cast<rlim_t>(before.size() + 10);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    testing::internal::CaptureStderr();
    KitLog("a line longer than the ten bytes still allowed");
    KitLog("and one after it");
    const std::string told = testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousSignal);

    EXPECT_TRUE(std::regex_match(told, kStopped)) << told;
    EXPECT_NE(told.find("only 10 of a line's"), std::string::npos) << told;
    EXPECT_EQ(Read("AppLog.txt"), before);
}
#endif

}  // namespace
