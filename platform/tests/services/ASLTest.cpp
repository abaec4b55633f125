// The system log: levels and texts as they reach syslog's place, through the writer tests install.
#include <asl.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Collects what the log calls would send to syslog as pairs of level and finished text. SetUp
// empties the vector and installs the recording function as the writer, so a test sees just its
// own messages, and TearDown puts back the writer that SetUp received in exchange.
std::vector<std::pair<int, std::string>> g_written;

void record(int level, const char* text)
{
    g_written.emplace_back(level, text);
}

class ASL : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_written.clear();
        m_previous = _asl_set_writer(&record);
    }
    void TearDown() override { _asl_set_writer(m_previous); }

    _asl_writer m_previous = nullptr;
};

int logThroughVlog(int level, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const int result = asl_vlog(nullptr, nullptr, level, format, ap);
    va_end(ap);
    return result;
}

TEST_F(ASL, FormatsAndKeepsTheLevel)
{
    EXPECT_EQ(0,
              asl_log(nullptr, nullptr, ASL_LEVEL_ERR, "%s: failed with 0x%x\n", "FX2Device", 0xE00002C0u));
    EXPECT_EQ(0, logThroughVlog(ASL_LEVEL_CRIT, "%d%%", 50));
    EXPECT_EQ(0, asl_log(nullptr, nullptr, 42, "out of range"));
    // A null format fails with -1 and writes nothing, so these four calls leave three entries;
    // level 42 lies outside the known levels and arrives as ASL_LEVEL_DEBUG.
    EXPECT_EQ(-1, asl_log(nullptr, nullptr, ASL_LEVEL_ERR, nullptr));
    const std::vector<std::pair<int, std::string>> expected = {
        {3, "FX2Device: failed with 0xe00002c0\n"},
        {2, "50%"},
        {ASL_LEVEL_DEBUG, "out of range"},
    };
    EXPECT_EQ(expected, g_written);
}

TEST_F(ASL, CutsLongMessagesToTheBuffer)
{
    const std::string longText(2000, 'x');
    asl_log(nullptr, nullptr, ASL_LEVEL_ERR, "%s", longText.c_str());
    ASSERT_EQ(1u, g_written.size());
    // Of 2000 characters 1023 arrive, which with the NUL makes 1024 bytes.
    EXPECT_EQ(std::string(1023, 'x'), g_written[0].second);
}

TEST_F(ASL, WritesToSyslogByDefault)
{
    // A null writer selects the default one in place of record, which is why g_written stays
    // empty.
    _asl_set_writer(nullptr);
    EXPECT_EQ(0, asl_log(nullptr, nullptr, ASL_LEVEL_DEBUG, "system log test message %d", 1));
    EXPECT_TRUE(g_written.empty());
}

} // namespace
