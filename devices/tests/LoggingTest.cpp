// Logging: which messages are written, and where.
#include <Dax2/Logging.h>

#include <asl.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace Logging = Orvo::Dax2::Logging;

std::vector<std::pair<int, std::string>> g_systemLog;

void recordSystemLog(int level, const char* text)
{
    g_systemLog.emplace_back(level, text);
}

// The fixed configuration of the program, with the system log recorded; anything a test changes
// is put back.
class LibraryLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_systemLog.clear();
        m_previousWriter = _asl_set_writer(&recordSystemLog);
    }
    void TearDown() override
    {
        _asl_set_writer(m_previousWriter);
        Logging::reportLevel = Logging::Error;
        for (std::ostream*& stream : Logging::destinationStream)
            stream = nullptr;
        Logging::allowedCategories.clear();
    }

    _asl_writer m_previousWriter = nullptr;
};

TEST_F(LibraryLog, FixedConfigurationSendsErrorsToTheSystemLogAndDropsDetails)
{
    DAX2_TRACE_DETAIL("HIDDevice", "%s: IOHIDDeviceGetReport(I) failed with status 0x%x (%s)\n", 0xE00002C0u,
                      "no such device");
    DAX2_TRACE_ERROR("FX2Device", "%s: IOConnectMapMemory(Display) failed\n");
    DAX2_TRACE_CRITICAL("FX2Device", "%s: %d%%\n", 100);
    Logging::detail::__trace__msg(Logging::Debug, "%s: debug\n", "x");
    Logging::detail::__trace__msg(Logging::Detail, "%s: detail\n", "x");

    const std::vector<std::pair<int, std::string>> expected = {
        {ASL_LEVEL_ERR, "FX2Device: IOConnectMapMemory(Display) failed\n"},
        {ASL_LEVEL_CRIT, "FX2Device: 100%\n"},
    };
    EXPECT_EQ(expected, g_systemLog);
    EXPECT_FALSE(Logging::isAllowedCategory("HIDDevice"));
    EXPECT_FALSE(Logging::isAllowedCategory(nullptr));
}

TEST_F(LibraryLog, DetailNeedsReportLevelDetailAndAnAllowedCategory)
{
    std::ostringstream stream;
    Logging::destinationStream[Logging::Detail] = &stream;
    Logging::reportLevel = Logging::Detail;
    Logging::allowedCategories = {"HIDDevice"};

    DAX2_TRACE_DETAIL("HIDDevice", "%s: one\n");
    DAX2_TRACE_DETAIL("FX2Device", "%s: two\n");
    DAX2_TRACE_ERROR("OrvoUCDevice", "%s: three\n");

    EXPECT_EQ("HIDDevice: one\nOrvoUCDevice: three\n", stream.str());
    EXPECT_TRUE(g_systemLog.empty());
}

TEST_F(LibraryLog, StreamOfTheReportLevelTakesMessagesCutToTheBuffer)
{
    std::ostringstream stream;
    Logging::destinationStream[Logging::Error] = &stream;
    const std::string longText(2000, 'x');

    DAX2_TRACE_ERROR("Log", "%s: %s", longText.c_str());
    DAX2_TRACE_CRITICAL("Log", "%s: short\n");

    const std::string written = stream.str();
    ASSERT_EQ(1023u + std::string("Log: short\n").size(), written.size());
    EXPECT_EQ("Log: " + std::string(1018, 'x'), written.substr(0, 1023));
    EXPECT_EQ("Log: short\n", written.substr(1023));
    EXPECT_TRUE(g_systemLog.empty());
}

} // namespace
