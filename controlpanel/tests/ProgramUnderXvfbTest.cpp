// The built program on an X server of the test's own, its window shown on the demo interface for
// ten real minutes: its resident memory stays flat after the first minute. A long run: it runs
// with ORVO_LONG_TESTS set (CTest's label "long").
#include <OrvoTesting/ChildProgram.h>
#include <OrvoTesting/TemporaryFolderTest.h>
#include <OrvoTesting/X11WindowQueries.h>
#include <OrvoTesting/XvfbServer.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <signal.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using orvo_test::ChildProgram;

// The resident set size of process `pid` in KiB; -1 when it is gone.
long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Whether a top-level window of process `pid` is on show on the X display `name`.
bool windowShown(const std::string& name, pid_t pid)
{
    Display* dpy = orvo_test::openTestClientConnection(name);
    if (!dpy)
        return false;
    bool shown = false;
    const Atom netWmPid = XInternAtom(dpy, "_NET_WM_PID", False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !shown; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(dpy, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(dpy, children[i], netWmPid, 0, 1, False, XA_CARDINAL, &type, &format,
                                   &items, &after, &data) == Success &&
                data) {
                shown = items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
                XFree(data);
            }
        }
        if (children)
            XFree(children);
    }
    XCloseDisplay(dpy);
    return shown;
}

class ProgramUnderXvfbTest : public orvo_test::TemporaryFolderTest {};

TEST_F(ProgramUnderXvfbTest, LongTenMinutesWithTheWindowShown)
{
    if (!std::getenv("ORVO_LONG_TESTS"))
        GTEST_SKIP() << "a long run: set ORVO_LONG_TESTS";
    orvo_test::XvfbServer server;
    if (!server.running())
        GTEST_SKIP() << server.failure();
    const std::string root = m_root.string();
    std::filesystem::create_directories(m_root / "run");
    ChildProgram::Environment environment = ChildProgram::privateFolders(root);
    environment.insert(environment.end(), {{"DISPLAY", server.name()}, {"ORVO_DISPLAY_BACKEND", "x11"}});
    ChildProgram program(CONTROLPANEL_PROGRAM, {"--demo"}, environment, (m_root / "log.txt").string());
    const auto started = std::chrono::steady_clock::now();
    while (!windowShown(server.name(), program.pid()) && std::chrono::steady_clock::now() - started < 30s)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(windowShown(server.name(), program.pid())) << program.log();

    long afterFirstMinute = -1, most = -1;
    std::string perMinute = std::to_string(residentKiB(program.pid()));
    for (auto elapsed = std::chrono::steady_clock::now() - started; elapsed < 10min;
         elapsed = std::chrono::steady_clock::now() - started) {
        std::this_thread::sleep_for(5s);
        ASSERT_TRUE(program.running()) << program.log();
        const long rss = residentKiB(program.pid());
        if (afterFirstMinute < 0 && elapsed >= 1min)
            afterFirstMinute = rss;
        else if (afterFirstMinute >= 0)
            most = std::max(most, rss);
        if (elapsed % 1min < 5s && elapsed >= 1min)
            perMinute += " " + std::to_string(rss);
    }
    EXPECT_TRUE(windowShown(server.name(), program.pid()));
    // Slack for the allocator's steps; a leak of a few hundred bytes per master tick (15 000 of
    // them) or a few kilobytes per poll would be more.
    EXPECT_LE(most - afterFirstMinute, 2048) << "KiB";
    std::cout << "[ figures  ] 10 real minutes under Xvfb: resident (KiB) at the start and each minute "
              << perMinute << "; " << afterFirstMinute << " after the first minute, at most " << most
              << " after\n";

    EXPECT_TRUE(program.waitUntilIdle(20s)) << program.log();
    program.signal(SIGTERM);
    EXPECT_TRUE(ChildProgram::exitedWith(program.wait(20s), 0)) << program.log();
}

} // namespace
