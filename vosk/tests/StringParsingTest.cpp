// Number parsing, format application and percent-decoding of URIs.
#include "Vosk/DebugTrace.h"
#include "Vosk/DecodeURI.h"
#include "Vosk/FormatApply.h"
#include "Vosk/LexicalCast.h"

#include <gtest/gtest.h>

#include <string>

using Orvo::Vosk::DebugTrace;
using Orvo::Vosk::util::decodeURI;
namespace DETAIL = Orvo::Vosk::DETAIL;

namespace {

constexpr size_t npos = std::string::npos;

TEST(LexicalCastHelper, ReadsUnsignedNumbers)
{
    struct Case {
        std::string text;
        size_t start;
        bool hex;
        bool ok;
        unsigned out;
        size_t consumed;
    } cases[] = {
        {"12ab", 0, false, true, 12, 2},
        {"12ab", 0, true, true, 0x12AB, 4},
        {" 7", 0, false, true, 7, 2},
        {"x", 0, false, false, 0, npos},
        {"", 0, false, false, 0, npos},
        {"ab12 cd", 2, false, true, 12, 4},
        {"12", 5, false, false, 0, npos},          // start past the end
        {"7\xC3\xA9", 0, false, false, 0, npos},   // a byte outside ASCII leaves nothing to read
        {"99999999999", 0, false, false, 0, npos}, // out of range
        {"ff", 0, true, true, 255, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        unsigned out = 77;
        bool ok = !c.ok;
        size_t consumed = 123;
        DETAIL::LexicalCastHelper<unsigned>(c.text, out, &ok, consumed, c.start, c.hex);
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.out);
        }
        EXPECT_EQ(consumed, c.consumed);
    }
    unsigned out = 5;
    size_t consumed = 0;
    DETAIL::LexicalCastHelper<unsigned>("x", out, nullptr, consumed, 0, false);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(consumed, npos);
}

TEST(FormatApply, FeedsArgumentsInOrder)
{
    boost::format format("%1%-%2%.%3%");
    EXPECT_EQ(DETAIL::FormatApply<char>::apply(format, 1, 22, -3), "1-22.-3");
    EXPECT_EQ(DETAIL::FormatApply<char>::apply(format, 4, 5, 6), "4-5.6") << "a copy is fed each time";
    EXPECT_THROW(DETAIL::FormatApply<char>::apply(boost::format("%1% %2%"), 1), boost::io::too_few_args);
    EXPECT_THROW(DETAIL::FormatApply<char>::apply(boost::format("%1%"), 1, 2), boost::io::too_many_args);
}

TEST(DecodeURI, DecodesEscapesWithinTheText)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a%20b+c", "a b c"},
        {"%41", "A"},
        {"%c3%A9", "\xC3\xA9"},
        {"%00x", std::string("\0x", 2)},
        {"100%", ""},
        {"%4", ""},
        {"%zz", ""},
        {"%%41", ""},
        {"ok%2", ""},
        {"%\xC3\xA9", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(decodeURI(c.in), c.out);
    }
}

TEST(DecodeURI, ReportsBadEscapesOnlyInItsTraceGroup)
{
    testing::internal::CaptureStderr();
    decodeURI("bad%");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    DebugTrace::s_theMode = 2;
    testing::internal::CaptureStderr();
    decodeURI("bad%");
    std::string written = testing::internal::GetCapturedStderr();
    DebugTrace::s_theMode = 0;
    EXPECT_EQ(written, "decodeURI: Warning: could not decode URI bad%\n");
}

} // namespace
