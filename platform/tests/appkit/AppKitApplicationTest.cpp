// NSApplication: launching, the main loop, and terminate: returning from run.
#include <AppKit/NSApplication.h>
#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSRunLoop.h>
#include <objc/runtime.h>

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "OrvoTesting/VirtualTime.h"

namespace {

using orvo_test::ScopedVirtualTime;

// What the delegate heard, and its script: the answers to applicationShouldTerminate:, and
// whether it asks to terminate while launching.
struct DelegateScript {
    // Filled in call order by the delegate's methods. The tests compare the whole list, so one
    // extra, missing or reordered callback fails them.
    std::vector<std::string> heard;
    // Used up from the front, one per question. A test must queue an answer for each time it
    // expects to be asked, since the handler takes the front element without looking at the size.
    std::deque<NSApplicationTerminateReply> answers;
    bool terminateWhileLaunching = false;
    SEL quitInsideModalRun = nullptr; // after launching: a modal-panel run in which a timer sends this
} g_script;

// Read at the moment a callback runs, so the suffix records whether run still counted as running
// when that callback was heard, not when the test looks at the log.
std::string runningState()
{
    return NSApp->isRunning() ? " (running)" : " (not running)";
}

// The delegate, a class made at run time. After launching it asks to terminate after one second;
// after a cancelled terminate it asks again a second later.
Class delegateClass()
{
    // Built once for the whole process: class names are global to the runtime, and a second
    // objc_allocateClassPair with the same name would return Nil.
    static Class s_class = [] {
        Class cls = objc_allocateClassPair(objc_getClass("NSObject"), "AppKitApplicationTestDelegate", 0);
        objc::addMethod(
            cls, sel("applicationWillFinishLaunching:"), +[](id, SEL, NSNotification* notification) {
                g_script.heard.push_back(std::string(notification->name()->UTF8String()) + runningState());
                // Sent from within the notification, so terminate: arrives while run is still
                // launching and has not reached its loop.
                if (g_script.terminateWhileLaunching)
                    NSApp->terminate(nil);
            });
        objc::addMethod(
            cls, sel("applicationDidFinishLaunching:"), +[](id, SEL, NSNotification* notification) {
                g_script.heard.push_back(notification->name()->UTF8String());
                // Both paths go through a delayed perform, so this handler returns first and the
                // work starts from the running loop. The modal run therefore nests inside run's
                // own loop instead of inside the launch.
                if (g_script.quitInsideModalRun)
                    NSDelayedPerforming::performSelector(NSApp->delegate(), sel("runModalPanel:"), nil, 0.0);
                else
                    NSDelayedPerforming::performSelector(NSApp, sel("terminate:"), nil, 1.0);
            });
        objc::addMethod(
            cls, sel("applicationShouldTerminate:"), +[](id self, SEL, id sender) {
                // Answers are served in order: with {NSTerminateCancel, NSTerminateNow} the first
                // question is logged as 0 and the second as 1.
                NSApplicationTerminateReply answer = g_script.answers.front();
                g_script.answers.pop_front();
                g_script.heard.push_back("should terminate? " + std::to_string(answer) + runningState());
                // The tests send terminate: with nil, yet the delegate is expected to get the
                // application itself as the sender.
                EXPECT_EQ(sender, NSApp);
                // Without this second request a cancelled terminate would leave run with nothing
                // to end it.
                if (answer == NSTerminateCancel)
                    NSDelayedPerforming::performSelector(NSApp, sel("terminate:"), nil, 1.0);
                if (answer == NSTerminateLater) // decide a second later
                    NSDelayedPerforming::performSelector(self, sel("replyYes:"), nil, 1.0);
                return answer;
            });
        objc::addMethod(
            cls, sel("applicationWillTerminate:"), +[](id, SEL, NSNotification* notification) {
                EXPECT_EQ(notification->object(), NSApp);
                g_script.heard.push_back(std::string(notification->name()->UTF8String()) + runningState());
            });
        // One handler serves both messages. It logs the notification's own name, which tells them
        // apart in the list.
        for (const char* name : {"applicationDidBecomeActive:", "applicationDidResignActive:"})
            objc::addMethod(
                cls, sel(name), +[](id, SEL, NSNotification* notification) {
                    EXPECT_EQ(notification->object(), NSApp);
                    g_script.heard.push_back(notification->name()->UTF8String());
                });
        objc::addMethod(
            cls, sel("replyYes:"), +[](id, SEL, id) { NSApp->replyToApplicationShouldTerminate(YES); });
        // A modal-panel run in which a common-mode timer sends quitInsideModalRun a second later.
        objc::addMethod(
            cls, sel("runModalPanel:"), +[](id, SEL, id) {
                // An interval of 0 makes the timer fire once, one second from now.
                CFRunLoopTimerRef quit = CFRunLoopTimerCreate(
                    nullptr, CFAbsoluteTimeGetCurrent() + 1.0, 0, 0, 0,
                    [](CFRunLoopTimerRef, void*) { msg<void>(NSApp, g_script.quitInsideModalRun, nil); },
                    nullptr);
                // The common modes are needed because the nested run below is in the modal panel
                // mode, where a timer added only to the default mode would not fire.
                CFRunLoopAddTimer(CFRunLoopGetMain(), quit, kCFRunLoopCommonModes);
                // The run loop retains an added timer, so the reference from the create call can
                // go at once.
                CFRelease(quit);
                g_script.heard.push_back("modal run");
                // Blocks here in a nested run until it is stopped or 3600 seconds pass; with false
                // it does not return after handling a single source. A stopped run gives
                // kCFRunLoopRunStopped, which is the 2 in the expected "modal run ended 2".
                CFRunLoopRunResult result =
                    CFRunLoopRunInMode((CFRunLoopMode)NSModalPanelRunLoopMode, 3600, false);
                g_script.heard.push_back("modal run ended " + std::to_string(result) + runningState());
            });
        // Leaves a mark only if a delayed perform gets to fire, which takes a pass of the run
        // loop.
        objc::addMethod(
            cls, sel("noteLoopRan:"), +[](id, SEL, id) { g_script.heard.push_back("loop ran"); });
        // The pair has to be registered before the class can be instantiated.
        objc_registerClassPair(cls);
        return cls;
    }();
    return s_class;
}

// Gives each test a fresh script, a delegate of its own and virtual time, around the one
// NSApplication that all tests in the process share.
class AppKitApplication : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_script = DelegateScript{};
        // "new" returns an owned object. The fixture keeps that reference for the whole test and
        // gives it up in TearDown.
        m_delegate = msg<id>(delegateClass(), sel("new"));
        NSApplication::sharedApplication()->setDelegate(m_delegate);
    }
    void TearDown() override
    {
        // Cleared before the release, because the shared application outlives the test and must
        // not be left pointing at a freed delegate.
        NSApp->setDelegate(nil);
        objc_release(m_delegate);
    }

    // As a member it is in force before SetUp and until after TearDown, so it covers the
    // one-second delays and the timers a test starts.
    ScopedVirtualTime m_time;
    id m_delegate = nil;
};

TEST_F(AppKitApplication, CancelledTerminateKeepsRunningAndAcceptedOneReturnsFromRun)
{
    // Launching asks after one second and hears 0, the cancel asks again a second later and hears
    // 1, and only then does run return. Both questions are logged as running, which shows that the
    // cancel did not end the loop.
    g_script.answers = {NSTerminateCancel, NSTerminateNow};
    NSApp->run();

    EXPECT_FALSE(NSApp->isRunning());
    EXPECT_EQ(g_script.heard, (std::vector<std::string>{
                                  "NSApplicationWillFinishLaunchingNotification (running)",
                                  "NSApplicationDidFinishLaunchingNotification",
                                  "should terminate? 0 (running)",
                                  "should terminate? 1 (running)",
                                  "NSApplicationWillTerminateNotification (running)",
                              }));
}

TEST_F(AppKitApplication, LateAnswerTerminatesWhenTheDelegateRepliesYes)
{
    // One answer is enough: the delegate's YES a second later completes the terminate without a
    // second question, so the log holds a single "should terminate? 2".
    g_script.answers = {NSTerminateLater};
    NSApp->run();

    EXPECT_EQ(g_script.heard, (std::vector<std::string>{
                                  "NSApplicationWillFinishLaunchingNotification (running)",
                                  "NSApplicationDidFinishLaunchingNotification",
                                  "should terminate? 2 (running)",
                                  "NSApplicationWillTerminateNotification (running)",
                              }));
}

TEST_F(AppKitApplication, TerminateWhileLaunchingEndsTheLaunchWithoutRunningTheLoop)
{
    g_script.answers = {NSTerminateNow};
    g_script.terminateWhileLaunching = true;
    // Due on the first pass of the loop. Since "loop ran" is missing from the expected list, run
    // must have returned without making that pass.
    NSDelayedPerforming::performSelector(m_delegate, sel("noteLoopRan:"), nil, 0.0);

    NSApp->run();

    EXPECT_EQ(g_script.heard, (std::vector<std::string>{
                                  "NSApplicationWillFinishLaunchingNotification (running)",
                                  "should terminate? 1 (running)",
                                  "NSApplicationWillTerminateNotification (running)",
                              }));
    // The request never fired and still names this test's delegate, so it is withdrawn before a
    // later loop could deliver it.
    NSDelayedPerforming::cancelPreviousPerformRequests(m_delegate);
}

TEST_F(AppKitApplication, StopOrTerminateInsideANestedRunEndsRunAsTheNestedRunReturns)
{
    struct Case {
        const char* quit;
        std::vector<std::string> heard;
    };
    // Either selector ends the nested run with 2 while the application still counts as running.
    // They differ in between: terminate: asks the delegate and announces the end, stop: does
    // neither.
    const Case cases[] = {
        {"terminate:",
         {"NSApplicationWillFinishLaunchingNotification (running)",
          "NSApplicationDidFinishLaunchingNotification", "modal run", "should terminate? 1 (running)",
          "NSApplicationWillTerminateNotification (running)", "modal run ended 2 (running)"}},
        {"stop:",
         {"NSApplicationWillFinishLaunchingNotification (running)",
          "NSApplicationDidFinishLaunchingNotification", "modal run", "modal run ended 2 (running)"}},
    };
    for (const Case& c : cases) {
        // The cases share one fixture, so the log and script of the previous case are dropped by
        // hand.
        g_script = DelegateScript{};
        g_script.answers = {NSTerminateNow};
        g_script.quitInsideModalRun = sel(c.quit);
        uint64_t started = m_time.clock().monotonicNanos();
        // Ends run's loop if nothing else does, so that a fault fails the test instead of hanging it.
        CFRunLoopTimerRef watchdog = CFRunLoopTimerCreate(
            nullptr, CFAbsoluteTimeGetCurrent() + 60, 60, 0, 0,
            [](CFRunLoopTimerRef, void*) {
                g_script.heard.push_back("watchdog");
                // CFRunLoopStop ends only the innermost run. The timer repeats every 60 seconds,
                // so if the modal run was the one stopped, a later firing can stop the outer loop
                // too.
                CFRunLoopStop(CFRunLoopGetMain());
            },
            nullptr);
        CFRunLoopAddTimer(CFRunLoopGetMain(), watchdog, kCFRunLoopCommonModes);

        NSApp->run();

        // A repeating timer stays in the run loop until it is invalidated; the release alone would
        // only drop the test's own reference.
        CFRunLoopTimerInvalidate(watchdog);
        CFRelease(watchdog);
        EXPECT_FALSE(NSApp->isRunning()) << c.quit;
        // The expected path takes about one virtual second. Ending through the watchdog at 60
        // seconds or the modal limit of 3600 would exceed these ten.
        EXPECT_LT(m_time.clock().monotonicNanos() - started, 10'000'000'000u) << c.quit;
        EXPECT_EQ(g_script.heard, c.heard) << c.quit;
    }
    // The stop ended with run: the next run of the main loop is not stopped.
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.5, false), kCFRunLoopRunTimedOut);
    // The stop: case never asked, so its answer is still queued. Assigning replaces the queue,
    // leaving exactly one answer for the terminate: below.
    g_script.answers = {NSTerminateNow};
    NSApp->terminate(nil); // the stop: case left the application launched
}

TEST_F(AppKitApplication, TheDelegateHearsEachChangeOfActivationOnceItIsMade)
{
    NSApplication* app = NSApplication::sharedApplication();
    // Brings the shared application to a known inactive state, whatever earlier tests left. The
    // notifications this causes are delivered by the idle run and then cleared, so the log starts
    // empty.
    app->hide(nil);
    app->unhide(nil);
    orvo_test::runUntilIdle();
    g_script.heard.clear();

    app->activateIgnoringOtherApps(YES);
    EXPECT_TRUE(g_script.heard.empty()) << "heard inside the request";
    orvo_test::runUntilIdle();
    app->activateIgnoringOtherApps(YES); // no change
    orvo_test::runUntilIdle();
    EXPECT_EQ(g_script.heard, std::vector<std::string>{"NSApplicationDidBecomeActiveNotification"});

    // Away and back before the loop ran: nothing changed for the delegate.
    app->hide(nil);
    // Both requests are made before the loop runs, so the state at delivery equals the one last
    // reported and the log gains no entry. The later hide, followed by an idle run, does add the
    // resign.
    app->activateIgnoringOtherApps(YES);
    orvo_test::runUntilIdle();
    app->hide(nil);
    orvo_test::runUntilIdle();
    EXPECT_EQ(g_script.heard, (std::vector<std::string>{"NSApplicationDidBecomeActiveNotification",
                                                        "NSApplicationDidResignActiveNotification"}));
    // Leaves the shared application visible for the tests that follow.
    app->unhide(nil);
}

} // namespace

namespace {

// A program's subclass of NSApplication, as a program registers one.
Class applicationSubclass(const char* name, size_t ivarSize)
{
    // Found by name first, so asking again, for instance when the tests are repeated in one
    // process, reuses the registered class.
    Class cls = objc_getClass(name);
    if (cls)
        return cls;
    cls = objc_allocateClassPair(NSApplication::objcClass(), name, 0);
    // The alignment is given as a power of two: 3 means 8 bytes. Any size above 0 makes instances
    // of the subclass larger than the NSApplication object that already exists.
    if (ivarSize)
        class_addIvar(cls, "extra", ivarSize, 3, "q");
    // The application is not running in this test, so a YES can only come from this override and
    // shows which class the instance now has.
    objc::addMethod(
        cls, sel("isRunning"), +[](NSApplication*, SEL) -> BOOL { return YES; });
    objc_registerClassPair(cls);
    return cls;
}

TEST(AppKitApplicationSubclass, ASubclassAskedForTheSharedApplicationGetsItAsItsInstance)
{
    NSApplication* app = NSApplication::sharedApplication();
    id delegate = msg<id>(msg<id>(objc_getClass("NSObject"), sel("alloc")), sel("init"));
    app->setDelegate(delegate);
    // Kept to check that the wide subclass changed nothing, and to put the class back at the end.
    const Class base = object_getClass(app);

    // A subclass with instance variables of its own cannot take over the instance.
    EXPECT_EQ(
        msg<NSApplication*>(applicationSubclass("AppKitTestWideApplication", 8), sel("sharedApplication")),
        app);
    EXPECT_EQ(object_getClass(app), base);
    EXPECT_FALSE(app->isRunning());

    // Without added instance variables the layout equals the superclass's, so the existing object
    // can change its class in place and keep its address and its delegate.
    const Class sub = applicationSubclass("AppKitTestApplication", 0);
    EXPECT_EQ(msg<NSApplication*>(sub, sel("sharedApplication")), app);
    EXPECT_EQ(object_getClass(NSApp), sub);
    EXPECT_TRUE(app->isRunning()) << "the subclass's method";
    EXPECT_EQ(app->delegate(), delegate) << "the state it had";
    EXPECT_EQ(NSApplication::sharedApplication(), app);
    EXPECT_EQ(object_getClass(NSApp), sub) << "asking the superclass changes nothing";

    app->setDelegate(nil);
    objc_release(delegate);
    // The shared application outlives this test. Without its old class back, later tests would get
    // the override's isRunning, which is always YES.
    NSApp->isa = base;
}

} // namespace
