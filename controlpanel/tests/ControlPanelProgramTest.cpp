// The control panel as a process: the built program started on the simulated interface without a
// screen or on an X server of its own, ended as a desktop session ends it.
#include <OrvoTesting/ChildProgram.h>
#include <OrvoTesting/TemporaryFolderTest.h>
#include <OrvoTesting/XvfbServer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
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
    // Waits until the program has started far enough to hold its running-application lock.
    bool waitForLock(const ChildProgram& program) const
    {
        const std::filesystem::path lock =
            m_root / "run/orvo/running" / ("com.orvo.kessa.controlpanel." + std::to_string(program.pid()) + ".lock");
        for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(20ms))
            if (std::filesystem::exists(lock))
                return true;
        return false;
    }
};

TEST_F(ControlPanelProgramTest, TerminationSignalsQuitCleanly)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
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

TEST_F(ControlPanelProgramTest, TheEndOfTheXServerQuitsCleanly)
{
    auto server = std::make_unique<orvo_test::XvfbServer>();
    if (!server->running())
        GTEST_SKIP() << server->failure();
    std::filesystem::create_directories(m_root / "run");
    ChildProgram::Environment onX = environment();
    onX.emplace_back("ORVO_DISPLAY_BACKEND", "x11");
    onX.emplace_back("DISPLAY", server->name());
    ChildProgram program(CONTROLPANEL_PROGRAM, {"--demo"}, onX, (m_root / "log.txt").string());
    ASSERT_TRUE(waitForLock(program)) << program.log();
    server.reset();
    EXPECT_TRUE(ChildProgram::exitedWith(program.wait(20s), 0)) << program.log();
    EXPECT_TRUE(std::filesystem::exists(m_root / "state/orvo-kessa-control-panel/flash"));
}

TEST_F(ControlPanelProgramTest, ASecondCopyEndsSilentlyAndTheFirstKeepsRunning)
{
    std::filesystem::create_directories(m_root / "run");
    ChildProgram first(CONTROLPANEL_PROGRAM, {"--demo"}, environment(), (m_root / "first.txt").string());
    ASSERT_TRUE(waitForLock(first)) << first.log();

    // The second copy has its own state folder, so that its simulated interface's flash stays its own.
    ChildProgram::Environment second = environment();
    second.emplace_back("XDG_STATE_HOME", (m_root / "second-state").string());
    ChildProgram copy(CONTROLPANEL_PROGRAM, {"--demo"}, second, (m_root / "second.txt").string());
    EXPECT_TRUE(ChildProgram::exitedWith(copy.wait(20s), 0)) << copy.log();
    EXPECT_EQ(copy.log(), "");
    EXPECT_FALSE(first.wait(300ms).has_value()) << "the first copy ended\n" << first.log();

    first.signal(SIGTERM);
    EXPECT_TRUE(ChildProgram::exitedWith(first.wait(20s), 0)) << first.log();
}

} // namespace
