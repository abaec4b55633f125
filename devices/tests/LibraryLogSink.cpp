// The device library's output kept with the test that caused it: its lines for whoever runs the
// program and its system log go to a buffer, written out only when the test fails. A storm of
// plugs leaves thousands of them behind, which a passing run need not show.
#include <Dax2/Logging.h>

#include <asl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace {

std::mutex& linesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& lines()
{
    static std::string kept;
    return kept;
}

void keep(const char* text)
{
    const std::lock_guard<std::mutex> lock(linesMutex());
    lines() += text;
    if (!lines().empty() && lines().back() != '\n')
        lines() += '\n';
}

void keepLine(const char* line)
{
    keep(line);
}

void keepSystemLog(int /*level*/, const char* text)
{
    keep(text);
}

std::string take()
{
    const std::lock_guard<std::mutex> lock(linesMutex());
    std::string taken;
    taken.swap(lines());
    return taken;
}

class LibraryLogSink : public ::testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const ::testing::UnitTest&) override
    {
        Orvo::Dax2::Logging::setLineWriter(&keepLine);
        _asl_set_writer(&keepSystemLog);
    }
    void OnTestStart(const ::testing::TestInfo&) override { take(); }
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        const std::string kept = take();
        if (test.result()->Failed() && !kept.empty())
            std::printf("[ library  ] what the device library wrote during the test:\n%s", kept.c_str());
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override
    {
        Orvo::Dax2::Logging::setLineWriter(nullptr);
        _asl_set_writer(nullptr);
    }
};

const bool s_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new LibraryLogSink);
    return true;
}();

} // namespace
