// The control panel as a process: the built program started on the simulated interface without a
// screen, ended as a desktop session ends it.
#include <OrvoTesting/ChildProgram.h>
#include <OrvoTesting/TemporaryFolderTest.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <signal.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using orvo_test::ChildProgram;

class ControlPanelProgramTest : public orvo_test::TemporaryFolderTest {
protected:
    // The program's environment: its own folders below the test's, the headless display.
    ChildProgram::Environment environment() const
    {
        const std::string root = m_root.string();
        return {{"HOME", root},
                {"XDG_CONFIG_HOME", root + "/config"},
                {"XDG_STATE_HOME", root + "/state"},
                {"XDG_RUNTIME_DIR", root + "/run"},
                {"ORVO_DISPLAY_BACKEND", "headless"}};
    }
};

TEST_F(ControlPanelProgramTest, TerminationSignalsQuitCleanly)
{
    for (int sig : {SIGTERM, SIGINT}) {
        std::filesystem::create_directories(m_root / "run");
        ChildProgram program(CONTROLPANEL_PROGRAM, {"--demo"}, environment(), (m_root / "log.txt").string());
        std::filesystem::remove_all(m_root / "state");
        std::this_thread::sleep_for(1s);
        ASSERT_TRUE(program.running()) << program.log();
        program.signal(sig);
        EXPECT_TRUE(ChildProgram::exitedWith(program.wait(20s), 0)) << "signal " << sig << "\n" << program.log();
        // The demo keeps its interface's flash memory when it quits.
        EXPECT_TRUE(std::filesystem::exists(m_root / "state/orvo-kessa-control-panel/flash")) << "signal " << sig;
    }
}

} // namespace
