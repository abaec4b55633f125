// The command line: which arguments reach the parse target, and what the base target makes of them.
#include <Mirra/CLI.h>
#include <Vosk/FileName.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace CLI = Orvo::Mirra::CLI;

// One call of parseParam as the target received it. Equality compares the three fields, so whole
// call sequences can be checked with one EXPECT_EQ on vectors.
struct Call {
    std::string param;
    bool isFlag;
    bool isLast;
    bool operator==(const Call& o) const
    {
        return param == o.param && isFlag == o.isFlag && isLast == o.isLast;
    }
};

class RecordingInfo : public CLI::CommandLineInfo {
public:
    bool parseParam(const char* param, bool isFlag, bool isLast) override
    {
        // Recorded before the base class sees it, so a parameter the base refuses is in the list
        // too. The base still does the interpreting, which is what fills m_nShellCommand and
        // m_strFileName.
        calls.push_back({param, isFlag, isLast});
        return CommandLineInfo::parseParam(param, isFlag, isLast);
    }
    std::vector<Call> calls;
};

class CommandLine : public testing::Test {
protected:
    void TearDown() override
    {
        // The CLI state lives in a namespace and outlasts the fixture, whose strings the argument
        // pointers refer to. Without this reset, one test's file or switch would show up in the
        // next.
        CLI::setCommandLineArguments(0, nullptr);
        CLI::s_strOpenFileName.clear();
        CLI::s_bProcessCommandLineArguments = false;
    }
    RecordingInfo parse(std::vector<std::string> arguments, bool processArguments)
    {
        // The strings move into the member first and only then are their addresses taken. Changing
        // m_arguments after the loop would invalidate the pointers in m_argv.
        m_arguments = std::move(arguments);
        m_argv.clear();
        for (std::string& argument : m_arguments)
            m_argv.push_back(argument.data());
        CLI::setCommandLineArguments(static_cast<int>(m_argv.size()), m_argv.data());
        CLI::s_bProcessCommandLineArguments = processArguments;
        RecordingInfo info;
        CLI::parseCommandLine(info);
        return info;
    }

    std::vector<std::string> m_arguments;
    std::vector<char*> m_argv;
};

TEST_F(CommandLine, ArgumentsReachTheTargetOnlyWithTheSwitchOn)
{
    // The program name is not reported, and a flag loses its dash. A -psn_ argument is dropped but
    // still counts for the position: in "-tab=channels -psn_0_1234" the first is reported with
    // isLast false.
    struct Case {
        std::vector<std::string> arguments;
        std::vector<Call> calls;
        int shellCommand;
        std::string fileName;
    } cases[] = {
        {{"prog", "-p", "file.txt"}, {{"p", true, false}, {"file.txt", false, true}}, 20, "file.txt"},
        {{"prog", "doc.txt"}, {{"doc.txt", false, true}}, 8, "doc.txt"},
        {{"prog", "-foo"}, {{"foo", true, true}}, 0, ""},
        {{"prog", "-tab=channels", "-psn_0_1234"}, {{"tab=channels", true, false}}, 4, ""},
        {{"prog", "-pt", "printer", "driver", "port", "extra"},
         {{"pt", true, false},
          {"printer", false, false},
          {"driver", false, false},
          {"port", false, false},
          {"extra", false, true}},
         36,
         ""},
    };
    for (const Case& c : cases) {
        RecordingInfo info = parse(c.arguments, true);
        EXPECT_EQ(c.calls, info.calls) << c.arguments[1];
        EXPECT_EQ(c.shellCommand, info.m_nShellCommand) << c.arguments[1];
        EXPECT_EQ(c.fileName, info.m_strFileName) << c.arguments[1];
    }
    EXPECT_TRUE(parse({"prog", "-tab=channels"}, false).calls.empty());
}

TEST_F(CommandLine, AStoredFileIsTheLastParameterWhenNoArgumentWasPassed)
{
    // parse() leaves the stored file alone, so it serves both calls below. The -psn_ argument does
    // not count as passed, hence the file arrives as a plain last parameter and gives 8, like a
    // file named on the command line.
    CLI::setCommandLineFile(Orvo::Vosk::FileName(std::string("Disk:Users:a:doc.txt")));
    RecordingInfo info = parse({"prog", "-psn_0_99"}, true);
    EXPECT_EQ((std::vector<Call>{{"Disk:Users:a:doc.txt", false, true}}), info.calls);
    EXPECT_EQ(8, info.m_nShellCommand);

    EXPECT_EQ(1u, parse({"prog", "-tab=channels"}, false).calls.size()) << "switch off: only the file";
}

TEST_F(CommandLine, BaseTargetRefusesParametersAfterRegisterAndSurplusPrinters)
{
    CLI::CommandLineInfo info;
    EXPECT_TRUE(info.parseParam("register", true, false));
    EXPECT_FALSE(info.parseParam("x", false, true));
    EXPECT_EQ(5, info.m_nShellCommand);
    CLI::CommandLineInfo printTo;
    printTo.parseParam("pt", true, false);
    // After pt the next three plain parameters fill the printer fields, the last being the port.
    // The fourth is refused and leaves the port at "c".
    for (const char* p : {"a", "b", "c"})
        EXPECT_TRUE(printTo.parseParam(p, false, false));
    EXPECT_FALSE(printTo.parseParam("d", false, false));
    EXPECT_EQ("c", printTo.m_strPortName);
}

} // namespace
