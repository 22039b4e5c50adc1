// The reasons the Windows kit gives for a failed system call: the system's own
// words, on one line, with the code. Built into the Windows test programs only.
#include "../../kit/win32/system_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../../kit/platform.h"

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(SystemMessage, WordsOnOneLineThenTheCode) {
    const std::string message = SystemMessage(ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(EndsWith(message, " (error 2)")) << message;
    EXPECT_GT(message.size(), std::string(" (error 2)").size() + 3) << "no words: " << message;
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;

    const std::string hresult = HresultMessage(E_INVALIDARG);
    EXPECT_TRUE(EndsWith(hresult, "(HRESULT 0x80070057)")) << hresult;
}

TEST(SystemMessage, NoCodeIsNotCalledSuccess) {
    EXPECT_EQ(SystemMessage(ERROR_SUCCESS), "the system gave no reason (error 0)");
}

TEST(SystemMessage, AFailedReadNamesItsCauseInWords) {
    std::vector<uint8_t> bytes;
    bool missing = false;
    std::string why;
    EXPECT_FALSE(PlatformReadFile("no such picture.bmp", 1024, &bytes, &missing, &why));
    EXPECT_TRUE(missing);
    EXPECT_EQ(why.rfind("cannot open: ", 0), 0u) << why;
    EXPECT_TRUE(EndsWith(why, " (error 2)")) << why;
}

}  // namespace
