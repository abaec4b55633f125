// Tests debug traces: group filters and where the lines are written.
#include "Vosk/DebugTrace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "Vosk/Assertion.h"

using Orvo::Vosk::DebugTrace;

namespace {

// Restores the default mode and an empty group set after each test.
class DebugTraceTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        DebugTrace::s_theMode = 0;
        DebugTrace::clearGroupFilter();
    }
};

TEST_F(DebugTraceTest, GroupFilterByMode)
{
    DebugTrace::enabledGroups() = {"audio", "", "net.usb"};
    struct Case {
        const char* group;
        bool mode0, mode1, mode2;
    } cases[] = {
        {nullptr, true, true, true},         {"", true, true, true},
        {"+net", true, true, true},          {"+", true, true, true},
        {"decodeURI", false, false, true},   {"audio", false, true, true},
        {"audio.usb", false, true, true},    {"audiofile", false, false, true},
        {"-audio", false, true, true},       {"-audio.usb", false, true, true},
        {"-audiofile", false, false, false}, {"-video", false, false, false},
        {"video", false, false, true},       {"net", false, false, true},
        {"net.usb.in", false, true, true},   {"-", false, false, false}, // the empty entry enables nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group ? c.group : "(null)");
        DebugTrace::s_theMode = 0;
        EXPECT_EQ(c.mode0, DebugTrace::isGroupEnabled(c.group));
        DebugTrace::s_theMode = 1;
        EXPECT_EQ(c.mode1, DebugTrace::isGroupEnabled(c.group));
        DebugTrace::s_theMode = 2;
        EXPECT_EQ(c.mode2, DebugTrace::isGroupEnabled(c.group));
        DebugTrace::s_theMode = 3; // unknown modes enable only the always-on groups
        EXPECT_EQ(c.mode0, DebugTrace::isGroupEnabled(c.group));
    }
    DebugTrace::clearGroupFilter();
    DebugTrace::s_theMode = 1;
    EXPECT_FALSE(DebugTrace::isGroupEnabled("audio"));
}

TEST_F(DebugTraceTest, PrintLineWritesEnabledGroupsToTheLogFile)
{
    char* buffer = nullptr;
    size_t size = 0;
    Orvo::Vosk::s_fErr = open_memstream(&buffer, &size);
    ASSERT_NE(nullptr, Orvo::Vosk::s_fErr);
    DebugTrace::s_theMode = 2;
    DebugTrace::enabledGroups() = {"audio"};

    struct Case {
        const char* group;
        Orvo::Vosk::CharSequence text;
        std::string written;
    } cases[] = {
        {"+net", "up", "net: up\n"},
        {"+", "up", "up\n"},
        {nullptr, "up", "up\n"},
        {"", "up", "up\n"},
        {"video", "on", "video: on\n"},
        {"-audio.usb", "in", "audio.usb: in\n"},
        {"-video", "hidden", ""},
        {"+net", Orvo::Vosk::CharSequence("abcdef", 3), "net: abc\n"}, // the view's length, not its NUL
        {"+net", Orvo::Vosk::CharSequence(), "net: \n"},
    };
    size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        DebugTrace::printLine(c.group, c.text);
        // The log file is flushed after each line, so the memory stream is up to date.
        EXPECT_EQ(c.written, std::string(buffer + before, size - before));
        before = size;
    }
    Orvo::Vosk::fcloseall();
    std::free(buffer);
}

TEST_F(DebugTraceTest, PrintLineWritesToStandardErrorWithoutALogFile)
{
    ASSERT_EQ(nullptr, Orvo::Vosk::s_fErr);
    ::testing::internal::CaptureStderr();
    DebugTrace::printLine("+net", "up");
    DebugTrace::printLine("decodeURI", "not in mode 0");
    EXPECT_EQ("net: up\n", ::testing::internal::GetCapturedStderr());
}

} // namespace
