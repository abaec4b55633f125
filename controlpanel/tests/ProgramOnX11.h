#pragma once
// The control panel's program as processes on an X server of the test's own: the server (the test
// skips without one), the test's own client connection to it (m_driver) and the programs started,
// each ended when the test ends, with folders of its own below the test's temporary folder.
// gtest first: Xlib's macros (None, Bool) would clash with its names.
#include <gtest/gtest.h>

#include <OrvoTesting/ChildProgram.h>
#include <OrvoTesting/TemporaryFolderTest.h>
#include <OrvoTesting/X11WindowQueries.h>
#include <OrvoTesting/XvfbServer.h>

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace cp_test {

class ProgramOnX11 : public orvo_test::TemporaryFolderTest {
protected:
    explicit ProgramOnX11(int screenWidth = 1280, int screenHeight = 1024)
        : m_screenWidth(screenWidth), m_screenHeight(screenHeight)
    {
    }

    void SetUp() override
    {
        orvo_test::TemporaryFolderTest::SetUp();
        m_server = std::make_unique<orvo_test::XvfbServer>(m_screenWidth, m_screenHeight);
        if (!m_server->running())
            GTEST_SKIP() << "No X server for the control panel: " << m_server->failure();
        m_driver = orvo_test::openTestClientConnection(m_server->name());
        ASSERT_NE(m_driver, nullptr);
        std::filesystem::create_directories(m_root / "run");
    }
    void TearDown() override
    {
        m_programs.clear();
        if (m_driver)
            XCloseDisplay(m_driver);
        m_server.reset();
        orvo_test::TemporaryFolderTest::TearDown();
    }

    // Starts the program with `args` on the test's server, with folders of its own and its output
    // in log<n>.txt of the test's folder; `extra` replaces or adds variables.
    orvo_test::ChildProgram& launch(const std::vector<std::string>& args,
                                    const orvo_test::ChildProgram::Environment& extra = {})
    {
        orvo_test::ChildProgram::Environment environment =
            orvo_test::ChildProgram::privateFolders(m_root.string());
        environment.insert(environment.end(),
                           {{"ORVO_DISPLAY_BACKEND", "x11"}, {"DISPLAY", m_server->name()}});
        environment.insert(environment.end(), extra.begin(), extra.end());
        const std::string log = (m_root / ("log" + std::to_string(m_programs.size()) + ".txt")).string();
        m_programs.push_back(
            std::make_unique<orvo_test::ChildProgram>(CONTROLPANEL_PROGRAM, args, environment, log));
        return *m_programs.back();
    }

    // Ends `program` with SIGTERM, as a logout does, once its run loop takes the quit signals (one
    // that comes before ends the start at once), and expects a clean end.
    static void quitWithSigterm(orvo_test::ChildProgram& program)
    {
        EXPECT_TRUE(program.waitUntilIdle(std::chrono::seconds(20))) << program.log();
        program.signal(SIGTERM);
        EXPECT_TRUE(orvo_test::ChildProgram::exitedWith(program.wait(std::chrono::seconds(20)), 0))
            << program.log();
    }

    // A new X server in place of the test's own, and the test's connection to it; the programs
    // started on the old one end first. False when either cannot be had.
    bool newServer()
    {
        m_programs.clear();
        if (m_driver)
            XCloseDisplay(m_driver);
        m_driver = nullptr;
        m_server = std::make_unique<orvo_test::XvfbServer>(m_screenWidth, m_screenHeight);
        if (m_server->running())
            m_driver = orvo_test::openTestClientConnection(m_server->name());
        return m_driver != nullptr;
    }

    std::unique_ptr<orvo_test::XvfbServer> m_server;
    Display* m_driver = nullptr;
    std::vector<std::unique_ptr<orvo_test::ChildProgram>> m_programs;

private:
    int m_screenWidth;
    int m_screenHeight;
};

} // namespace cp_test
