// The application object: routing, the quit protocol through Cocoa's terminate path, delayed and
// main-thread tasks, and the window list.
#include <AppKit/NSAlert.h>
#include <AppKit/NSApplication.h>
#include <Mirra/AppModule.h>
#include <Mirra/Application.h>
#include <Mirra/MainWindow.h>
#include <OrvoPlatform/HeadlessDisplay.h>
#include <OrvoTesting/VirtualTime.h>
#include <objc/runtime.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Core/ImplApplication.h"

namespace {

using namespace Orvo::Mirra;
using orvo_test::advanceBy;
using orvo_test::runUntilIdle;
using orvo_test::ScopedVirtualTime;
using namespace std::chrono_literals;

// One log for the application, module, window, Cocoa delegate and timer callbacks, so that it
// shows their order relative to each other. It is global because the delegate methods and timer
// callbacks are plain functions that can capture nothing. Tests clear it again after start-up to
// leave out "app init".
std::vector<std::string> g_log;

// Logs the events that reach the application and passes them on to Application, except for the
// quit query, which it answers from allowQuit.
class TestApp : public Application {
public:
    ~TestApp() override { g_log.push_back("app deleted"); }
    bool init() override
    {
        g_log.push_back("app init");
        return Application::init();
    }
    void deInit(bool result) override
    {
        g_log.push_back("app deInit");
        Application::deInit(result);
    }
    bool onEvent(unsigned id, EventData* data) override
    {
        if (id == kEventAppQueryQuit) {
            g_log.push_back("query quit");
            // The decision travels in answer; the returned true only says that the query was
            // handled.
            static_cast<QueryEventData*>(data)->answer = allowQuit;
            return true;
        }
        if (id == kEventCommand)
            g_log.push_back("app command " + std::to_string(static_cast<CommandEventData*>(data)->commandId));
        else
            g_log.push_back("app event " + std::to_string(id));
        return Application::onEvent(id, data);
    }
    bool allowQuit = true;
};

// Its deInit logs before it destroys the application, so "module deInit" comes ahead of "app
// deInit" and "app deleted".
class TestModule : public AppModule {
public:
    bool init() override { return attachApplication(new TestApp); }
    void deInit(bool) override
    {
        g_log.push_back("module deInit");
        destroyApplication();
    }
    // The cast holds because init attaches a TestApp and nothing else.
    TestApp* app() { return static_cast<TestApp*>(getApplication()); }
};

// Takes the commands listed in `handles`.
class TestMainWindow : public MainWindow {
public:
    bool onEvent(unsigned id, EventData* data) override
    {
        if (id == kEventCommand) {
            const int command = static_cast<CommandEventData*>(data)->commandId;
            g_log.push_back("window command " + std::to_string(command));
            for (int handled : handles)
                if (handled == command)
                    return true;
            // False hands the command on to the application. MainWindow::onEvent sees no commands
            // at all, taken or not.
            return false;
        }
        return MainWindow::onEvent(id, data);
    }
    std::vector<int> handles;
};

// The program's Cocoa delegate, as the control panel's does it: module start-up before launching
// finishes, the quit handshake, and the shut-down when Cocoa terminates.
Class delegateClass()
{
    // The Objective-C runtime accepts a class name only once, so the class is built on first use
    // and then shared by the tests.
    static Class s_class = [] {
        Class cls = objc_allocateClassPair(objc_getClass("NSObject"), "ApplicationTestDelegate", 0);
        objc::addMethod(
            cls, sel("applicationWillFinishLaunching:"), +[](id, SEL, id) {
                if (!DETAIL::AppModuleStartup::init())
                    NSApp->terminate(nil);
            });
        objc::addMethod(
            cls, sel("applicationShouldTerminate:"), +[](id, SEL, id) -> NSApplicationTerminateReply {
                g_log.push_back("should terminate");
                Application* app = Application::getApplication();
                // A quit already agreed on goes through without another question.
                if (!app || app->getQuitFlag())
                    return NSTerminateNow;
                // A termination that Cocoa began is put to the application as its quit command.
                // The quit flag decides, not the result of sendEvent, because a refused quit also
                // counts as handled.
                CommandEventData quit;
                quit.commandId = kCommandQuit;
                app->sendEvent(kEventCommand, &quit);
                return app->getQuitFlag() ? NSTerminateNow : NSTerminateCancel;
            });
        objc::addMethod(
            cls, sel("applicationWillTerminate:"), +[](id, SEL, id) {
                g_log.push_back("will terminate");
                // The windows go first, while the module and its application still exist.
                Application::destroyAllWindows();
                DETAIL::AppModuleStartup::deInit();
            });
        objc_registerClassPair(cls);
        return cls;
    }();
    return s_class;
}

// Gives each test an empty log, virtual time, an autorelease pool and the delegate on the shared
// NSApplication. m_time is a member, so it is in force before SetUp and until after TearDown, and
// the final runUntilIdle still runs in virtual time.
class ApplicationTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_log.clear();
        m_pool = objc_autoreleasePoolPush();
        m_delegate = class_createInstance(delegateClass(), 0);
        NSApplication::sharedApplication()->setDelegate(m_delegate);
    }
    void TearDown() override
    {
        // NSApplication does not retain its delegate, so it is taken off before the release below
        // frees it.
        NSApp->setDelegate(nil);
        objc_release(m_delegate);
        // Runs what the test left pending, so that it does not spill into the next one; the pool
        // is still there for autoreleased objects.
        runUntilIdle();
        objc_autoreleasePoolPop(m_pool);
    }

    ScopedVirtualTime m_time;
    id m_delegate = nil;
    void* m_pool = nullptr;
};

using Log = std::vector<std::string>;

// Command 40001 stops at the window. Command 40002 is refused there, reaches the application and
// comes back unhandled. The drag event shows up as the application's 1300.
TEST_F(ApplicationTest, CommandsGoToTheMainWindowFirstEverythingElseToTheApplication)
{
    TestModule module;
    ASSERT_TRUE(module.create());
    TestApp* app = module.app();
    TestMainWindow window;
    window.handles = {40001};
    app->setMainWindow(&window);
    g_log.clear();

    CommandEventData taken;
    taken.commandId = 40001;
    EXPECT_TRUE(app->sendEvent(kEventCommand, &taken));
    CommandEventData passed;
    passed.commandId = 40002;
    EXPECT_FALSE(app->sendEvent(kEventCommand, &passed)) << "nobody handles it";
    EventData none;
    EXPECT_FALSE(app->sendEvent(kEventDragOver, &none));
    EXPECT_EQ((Log{"window command 40001", "window command 40002", "app command 40002", "app event 1300"}),
              g_log);
    EXPECT_EQ(-1, app->run());
    EXPECT_EQ("Standalone", app->getHostName());
    app->setApplicationTitle(nullptr);
    EXPECT_EQ("", app->getApplicationTitle());
    // The window is destroyed before the module at the end of the test, so the application must
    // let go of it here.
    app->setMainWindow(nullptr);
    module.destroyApplication();
}

// sendEvent answers true although the quit is refused; only the quit flag tells the outcome. The
// number in the expected log is kCommandQuit in decimal.
TEST_F(ApplicationTest, ARefusedQuitIsHandledAndAsksNothingOfCocoa)
{
    TestModule module;
    ASSERT_TRUE(module.create());
    TestApp* app = module.app();
    app->allowQuit = false;
    g_log.clear();
    CommandEventData quit;
    quit.commandId = kCommandQuit;
    EXPECT_TRUE(app->sendEvent(kEventCommand, &quit));
    EXPECT_FALSE(app->getQuitFlag());
    // Gives a terminate request that was queued by mistake the chance to show up as "should
    // terminate".
    runUntilIdle();
    EXPECT_EQ((Log{"app command 1903520116", "query quit"}), g_log) << "no terminate request";
    module.destroyApplication();
}

TEST_F(ApplicationTest, QuittingRunsCocoasTerminatePathOnceAfterAModalRunEnds)
{
    // Not created here: NSApp->run() reaches the delegate's applicationWillFinishLaunching, which
    // starts the current module.
    TestModule module;
    // Quit is asked for while an alert runs modally; the terminate request waits for its end.
    struct Steps {
        static void quitInsideAlert(CFRunLoopTimerRef, void*)
        {
            Application::getApplication()->postQuit();
            Application::getApplication()->postQuit(); // a second request is harmless
            g_log.push_back("quit posted");
        }
        static void showAlert(CFRunLoopTimerRef, void*)
        {
            CFRunLoopTimerRef quit = CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + 1, 0, 0, 0,
                                                          &quitInsideAlert, nullptr);
            // The common modes include the one a modal panel runs in, so this timer fires while
            // the alert is up. In the default mode it would wait until the alert had ended.
            CFRunLoopAddTimer(CFRunLoopGetMain(), quit, kCFRunLoopCommonModes);
            // The run loop retains the timer, so the creator's reference can go.
            CFRelease(quit);
            // Nobody answers the alert, so this limit ends it. The quit, due one second after the
            // alert's timer fires, falls well within the five.
            orvo::platform::headless::HeadlessDisplay::current().setNestedRunLimit(5s);
            NSAlert* alert = NSAlert::alloc()->init();
            alert->setMessageText(NSSTR("Busy"));
            alert->runModal(); // unanswered: ends after the run limit
            objc_release(alert);
            g_log.push_back("alert ended");
        }
    };
    CFRunLoopTimerRef alert =
        CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + 1, 0, 0, 0, &Steps::showAlert, nullptr);
    CFRunLoopAddTimer(CFRunLoopGetMain(), alert, kCFRunLoopDefaultMode);
    CFRelease(alert);

    NSApp->run(); // returns once terminated
    // "should terminate" comes after "alert ended" and only once, despite two postQuit calls.
    // There is no "query quit", because the flag is already set when Cocoa asks the delegate.
    EXPECT_EQ((Log{"app init", "quit posted", "alert ended", "should terminate", "will terminate",
                   "module deInit", "app deInit", "app deleted"}),
              g_log);
    // The display is shared, so the run limit is cleared for later tests.
    orvo::platform::headless::HeadlessDisplay::current().reset();
}

// The due times of 2, 1 and 0 ms run against the order of creation, so the log shows that tasks
// run by due time.
TEST_F(ApplicationTest, DelayedTasksRunInOrderUnlessCancelled)
{
    TestModule module;
    ASSERT_TRUE(module.create());
    TestApp* app = module.app();
    g_log.clear();
    const TimerHandle first = app->executeAfter(2000us, [] { g_log.push_back("task 0"); });
    const TimerHandle second = app->executeAfter(1000us, [] { g_log.push_back("task 1"); });
    const TimerHandle third = app->executeAfter(0us, [] { g_log.push_back("task 2"); });
    // Handles count up from 0, so 0 is a valid handle and no sign of failure.
    EXPECT_EQ((std::vector<TimerHandle>{0, 1, 2}), (std::vector<TimerHandle>{first, second, third}));
    app->cancelTimer(second);
    app->cancelTimer(second); // not pending any more: ignored
    app->cancelTimer(99);
    EXPECT_TRUE(g_log.empty()) << "never inline";
    advanceBy(1ms);
    EXPECT_EQ((Log{"task 2"}), g_log);
    advanceBy(1ms);
    EXPECT_EQ((Log{"task 2", "task 0"}), g_log);

    // The join fixes the order: the thread's task is queued before the main thread's.
    std::thread([app] { app->executeOnMainThread([] { g_log.push_back("from a thread"); }); }).join();
    app->executeOnMainThread([] { g_log.push_back("from the main thread"); });
    // Still the two timer entries: a task given from the main thread is queued as well, not run
    // inline.
    EXPECT_EQ(2u, g_log.size());
    runUntilIdle();
    EXPECT_EQ((Log{"task 2", "task 0", "from a thread", "from the main thread"}), g_log);
    module.destroyApplication();
}

// The task without delay destroys the application while another is due at 1 ms. Advancing by 2 ms
// passes that time, and "late task" must not appear.
TEST_F(ApplicationTest, TasksOfADestroyedApplicationNeverRun)
{
    {
        TestModule module;
        ASSERT_TRUE(module.create());
        module.app()->executeAfter(1000us, [] { g_log.push_back("late task"); });
        // A task that ends its own application is safe too.
        module.app()->executeAfter(0us, [&module] { module.destroyApplication(); });
        g_log.clear();
        advanceBy(2ms);
    }
    // Compared after the module is gone, so its destructor must add no second "app deInit".
    EXPECT_EQ((Log{"app deInit", "app deleted"}), g_log);
}

TEST(ApplicationInstanceSingleton, AnEmptyNameNeverConflicts)
{
    EXPECT_FALSE(
        ApplicationInstanceSingleton::hasConflictingInstance("", ApplicationInstanceSingleton::kModeDefault));
    EXPECT_FALSE(ApplicationInstanceSingleton::hasConflictingInstance(
        "orvokesxcpl-977D93A0-478A-439b-9099-DB73088DE274", ApplicationInstanceSingleton::kModeDefault))
        << "the one copy of a program without a bundle identifier";
}

TEST_F(ApplicationTest, TheWindowListKeepsEachWindowOnceInOrder)
{
    TestModule module;
    ASSERT_TRUE(module.create());
    TestMainWindow a, b;
    Application::addWindow(&a);
    Application::addWindow(&b);
    // Already listed, so it is not added again and keeps its place ahead of b.
    Application::addWindow(&a);
    EXPECT_EQ((std::list<Window*>{&a, &b}), Application::getWindows());
    Application::removeWindow(&a);
    Application::removeWindow(&a);
    EXPECT_EQ((std::list<Window*>{&b}), Application::getWindows());
    // Made the main window so that destroyAllWindows has this pointer to clear as well as the
    // list.
    module.app()->setMainWindow(&b);
    Application::destroyAllWindows();
    EXPECT_TRUE(Application::getWindows().empty()) << "windows without a platform window only leave the list";
    EXPECT_EQ(nullptr, module.app()->getMainWindow());
    module.destroyApplication();
}

// Save brings its own key, 0x73 ('s') with the command bit. Quit is inserted with key 0 and must
// still be found, under 0x51 ('Q') with the same bit.
TEST_F(ApplicationTest, AMenuBarTakesTheShortcutsIntoTheAcceleratorTable)
{
    TestModule module;
    ASSERT_TRUE(module.create());
    TestApp* app = module.app();
    HMenuBar bar;
    bar.create();
    HPopupMenu file;
    file.create(1);
    file.insertCommandAt(-1, "&Save", 40010, 0, 0x20000073);
    file.insertCommandAt(-1, "Quit", kCommandQuit, 0, 0);
    bar.insertSubMenuAt(-1, "&File", file);
    app->setMenu(bar);
    EXPECT_EQ(40010, app->getAcceleratorManager().getCommand(0x20000073));
    EXPECT_EQ(kCommandQuit, app->getAcceleratorManager().getCommand(0x20000051));
    EXPECT_EQ(bar.getNSMenu(), msg<id>(NSApp, sel("mainMenu")));
    // The main menu belongs to the shared NSApplication and would otherwise stay for later tests.
    msg<void>(NSApp, sel("setMainMenu:"), static_cast<id>(nullptr));
    module.destroyApplication();
    objc_release(file.getNSMenu()); // handles do not own their menus
    objc_release(bar.getNSMenu());
}

} // namespace

// Uses only static calls, with no module or application object. Visibility and activation are
// checked apart: hiding clears both, while showing with false brings back visibility alone.
TEST_F(ApplicationTest, HidingAndShowingTheApplicationSetItsVisibilityAndActivation)
{
    Application::showApplication(true);
    EXPECT_TRUE(Application::isApplicationVisible());
    EXPECT_TRUE(Application::isApplicationActive());

    // Hidden with no window shown: still hidden, and no longer the active application.
    Application::hideApplication();
    EXPECT_FALSE(Application::isApplicationVisible());
    EXPECT_FALSE(Application::isApplicationActive());

    Application::showApplication(false);
    EXPECT_TRUE(Application::isApplicationVisible());
    EXPECT_FALSE(Application::isApplicationActive()) << "shown without being activated";

    // Already visible at this point, so this checks activation on its own.
    Application::showApplication(true);
    EXPECT_TRUE(Application::isApplicationActive());
}
