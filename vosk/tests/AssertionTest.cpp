// Tests assertions: the report shown, its hooks, a second report, exception mode and the log file.
#include "Vosk/Assertion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "MessageCapture.h"
#include "Vosk/Message.h"

using Orvo::Vosk::Assertion;
using Orvo::Vosk::Message;

namespace {

const std::string k1023(1023, 'a');
const std::string k1024(1024, 'a');

// Death tests: the child reports through the message hook (MessageCapture.h) and must end with
// status 1; the expected box line is matched in its standard error stream.
class AssertionDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(AssertionDeathTest, ShowsTheReportAndEndsWithStatusOne)
{
    struct Case {
        const char* file;
        const char* text;
        std::string expected; // the box line, as a regular expression
    } cases[] = {
        {"Init", nullptr, "box 0/7/0 caption=\\(none\\): Error Init:59\n"},
        {"Init", "bad state", "box 0/7/0 caption=\\(none\\): Error Init:59\\|\\|bad state\n"},
        {"Init", k1023.c_str(), "Error Init:59\\|\\|a{1008}\n"}, // cut at 1023 bytes
        {"Init", k1024.c_str(), ": Error Init:59\n"},            // too long: dropped
        {"Init", "caf\xC3\xA9", ": Error Init:59\n"},            // not ASCII: dropped
        {"Init", "", ": Error Init:59\\|\\|\n"},                 // empty text is a text
        {"\xC3\xA9.cpp", "x", ": Error \\(null\\):59\\|\\|x\n"},
        {nullptr, nullptr, ": Error \\(null\\):59\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EXIT((writeMessagesToStderr(), Assertion::DoFail(c.file, 59, c.text)),
                    ::testing::ExitedWithCode(1), c.expected);
    }
}

TEST_F(AssertionDeathTest, RunsTheHooksAroundTheBox)
{
    auto report = [] {
        writeMessagesToStderr();
        Assertion::s_PreAssertionHandler = [](const char* file, int line) {
            std::fprintf(stderr, "pre %s:%d\n", file, line);
        };
        Assertion::s_TerminationHandler = [] { std::fprintf(stderr, "terminating\n"); };
        Assertion::DoFail("caf\xC3\xA9", 7, "t");
    };
    // The pre-assertion hook gets the name as passed, even one the report drops.
    EXPECT_EXIT(report(), ::testing::ExitedWithCode(1), "pre caf\xC3\xA9:7\nbox .*\nterminating\n");
}

TEST_F(AssertionDeathTest, ASecondReportEndsTheProcessWithoutASecondBox)
{
    auto report = [] {
        Message::s_showMessageFunctor = [](const Orvo::Vosk::CharSequence&, Message::eType,
                                           Message::eButton button, Message::eIcon, const char*) {
            static int shown = 0;
            if (++shown > 1)
                std::_Exit(3);
            Assertion::DoFail("nested", 2, nullptr); // a failure inside the report
            return button;
        };
        Assertion::DoFail("outer", 1, nullptr);
    };
    EXPECT_EXIT(report(), ::testing::ExitedWithCode(1), "Error nested:2");
}

TEST(Assertion, ThrowsInExceptionMode)
{
    bool boxShown = false;
    Message::s_showMessageFunctor = [&](const Orvo::Vosk::CharSequence&, Message::eType,
                                        Message::eButton button, Message::eIcon, const char*) {
        boxShown = true;
        return button;
    };
    Assertion::s_bThrowException = true;
    struct Case {
        const char* file;
        int line;
        const char* text;
        const char* what;
    } cases[] = {
        {"a", 3, "x", "Assertion in a:3 x"},
        {"a", 3, nullptr, "Assertion in a:3"},
        {"a", 3, "caf\xC3\xA9", "Assertion in a:3"},
        {k1024.c_str(), 4, "y", "Assertion in (null):4 y"},
    };
    for (const Case& c : cases) {
        try {
            Assertion::DoFail(c.file, c.line, c.text);
            ADD_FAILURE() << "DoFail returned";
        } catch (const Assertion::exception& e) {
            EXPECT_STREQ(c.what, e.what());
            EXPECT_EQ(c.line, e.line());
        }
    }
    try {
        VOSK_ASSERT(1 + 1 == 2, "holds");
        VOSK_ASSERT(1 + 1 == 3, "arithmetic");
        ADD_FAILURE() << "VOSK_ASSERT let a false condition pass";
    } catch (const Assertion::exception& e) {
        EXPECT_STREQ(__FILE__, e.file());
        EXPECT_STREQ("arithmetic", e.text());
    }
    // Long names and texts are cut to the shared 1024-byte buffer.
    try {
        Assertion::DoFail(k1023.c_str(), 1, k1023.c_str());
        ADD_FAILURE() << "DoFail returned";
    } catch (const std::exception& e) {
        EXPECT_EQ(1023u, std::string(e.what()).size());
    }
    Assertion::s_bThrowException = false;
    Message::s_showMessageFunctor = nullptr;
    EXPECT_FALSE(boxShown);
    EXPECT_EQ(1, Orvo::Vosk::s_iAssertReenter.load()) << "exception mode takes no report";
}

TEST(Assertion, SilentSwitchIsOnlyStored)
{
    Assertion::setSilent(true);
    EXPECT_TRUE(Assertion::s_bSilent);
    Assertion::setSilent(false);
    EXPECT_FALSE(Assertion::s_bSilent);
}

TEST(Assertion, FcloseallClosesTheLogFile)
{
    Orvo::Vosk::s_fErr = std::tmpfile();
    ASSERT_NE(nullptr, Orvo::Vosk::s_fErr);
    Orvo::Vosk::fcloseall();
    EXPECT_EQ(nullptr, Orvo::Vosk::s_fErr);
    Orvo::Vosk::fcloseall(); // nothing open
}

} // namespace
