// The program's Cocoa classes as the system drives them: the shared application they make, key
// releases with Command reaching the key window, and files handed to the application.
#include "OrvoCocoaAppDelegate.h"
#include "OrvoCocoaStandaloneApplication.h"

#include <AppKit/NSEvent.h>
#include <AppKit/NSWindow.h>
#include <Foundation/NSString.h>
#include <Foundation/NSUserDefaults.h>
#include <Mirra/AppModule.h>
#include <Mirra/Application.h>
#include <Mirra/CLI.h>
#include <OrvoPlatform/HeadlessDisplay.h>
#include <OrvoTesting/VirtualTime.h>
#include <Vosk/FileName.h>
#include <objc/runtime.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orvo::platform::display::KeyEvent;
using orvo::platform::headless::HeadlessDisplay;

// Which key it is doesn't matter to the tests: the recording window keeps only an event's type and
// modifier flags.
constexpr uint16_t kKeyA = 0;

// The key events that reached a window, as (type, modifier flags).
std::vector<std::pair<NSEventType, NSEventModifierFlags>> g_windowEvents;

Class recordingWindowClass()
{
    // Built once for the whole process: the Objective-C runtime holds one class per name, so a
    // second allocation under this name would give Nil.
    static const Class s_class = [] {
        Class cls = objc_allocateClassPair(NSWindow::objcClass(), "DelegateTestRecordingWindow", 0);
        objc::addMethod(
            cls, sel("sendEvent:"), +[](NSWindow* self, SEL op, NSEvent* event) {
                const NSEventType type = event->type();
                // Other events pass unrecorded, and the flags are cut down to Command and Control,
                // so that a test can compare the whole list exactly.
                if (type == NSEventTypeKeyDown || type == NSEventTypeKeyUp)
                    g_windowEvents.emplace_back(type,
                                                event->eventModifierFlags() & (NSEventModifierFlagCommand |
                                                                               NSEventModifierFlagControl));
                // The class is looked up by name instead of taken from self: self may belong to a
                // subclass, whose super method would be this one again.
                msgSuper<void>(objc_getClass("DelegateTestRecordingWindow"), self, op, event);
            });
        objc_registerClassPair(cls);
        return cls;
    }();
    return s_class;
}

// An application that keeps the files it is handed.
class FileRecordingApp : public Orvo::Mirra::Application {
public:
    bool onEvent(unsigned id, Orvo::Mirra::EventData* data) override
    {
        if (id == Orvo::Mirra::kEventAppOpenFile) {
            const auto* open = static_cast<Orvo::Mirra::OpenFileEventData*>(data);
            // An event without a file leaves "(none)", so it shows up as a wrong entry in the list
            // instead of a crash.
            files.push_back(open->file ? open->file->getFilesystemPath() : std::string("(none)"));
        }
        // Recording doesn't change the outcome: the base class's answer goes back to the sender.
        return Application::onEvent(id, data);
    }
    std::vector<std::string> files;
};

class FileRecordingModule : public Orvo::Mirra::AppModule {
public:
    bool init() override { return attachApplication(new FileRecordingApp); }
    void deInit(bool) override { destroyApplication(); }
    // The cast holds because init() attaches nothing but a FileRecordingApp; it is valid only
    // between init() and deInit().
    FileRecordingApp* app() const { return static_cast<FileRecordingApp*>(getApplication()); }
};

class OrvoCocoaAppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pushed before the delegate exists, so that whatever its init and the test autorelease is
        // freed by the matching pop in TearDown.
        m_pool = objc_autoreleasePoolPush();
        m_delegate = OrvoCocoaAppDelegate::alloc()->init();
        ASSERT_NE(m_delegate, nullptr);
    }
    void TearDown() override
    {
        // Shuts down after a test that stopped halfway through; a test that already sent the
        // termination itself is not sent a second one.
        if (m_delegate && m_delegate->isInitialized())
            msg<void>(m_delegate, sel("applicationWillTerminate:"), static_cast<id>(nullptr));
        // NSApplication doesn't retain its delegate, so the pointer has to go before the release
        // below.
        NSApplication::sharedApplication()->setDelegate(nil);
        objc_release(m_delegate);
        // This setting and the command line's file name outlive the fixture, so they are put back
        // for the next test.
        HeadlessDisplay::current().setControlAnswersForCommand(false);
        Orvo::Mirra::CLI::s_strOpenFileName.clear();
        objc_autoreleasePoolPop(m_pool);
        // Work left queued by the teardown runs here, while m_time still exists: members are
        // destroyed only after TearDown.
        orvo_test::runUntilIdle();
    }

    BOOL openFile(const char* path)
    {
        return msg<BOOL>(m_delegate, sel("application:openFile:"), static_cast<id>(NSApp),
                         NSString::stringWithUTF8String(path));
    }

    orvo_test::ScopedVirtualTime m_time;
    void* m_pool = nullptr;
    OrvoCocoaAppDelegate* m_delegate = nullptr;
};

TEST_F(OrvoCocoaAppDelegateTest, InitMakesTheSharedApplicationOursAndBecomesItsDelegate)
{
    EXPECT_EQ(object_getClass(NSApp), OrvoCocoaStandaloneApplication::objcClass());
    EXPECT_EQ(NSApp->delegate(), static_cast<id>(m_delegate));
    EXPECT_TRUE(
        NSUserDefaults::standardUserDefaults()->boolForKey(NSSTR("NSDisabledCharacterPaletteMenuItem")));
    // Making the delegate starts nothing yet; applicationWillFinishLaunching: does that.
    EXPECT_FALSE(m_delegate->isInitialized());
    EXPECT_TRUE(NSApp->respondsToSelector(sel("buttonPressed:")));
    static_cast<OrvoCocoaStandaloneApplication*>(NSApp)->buttonPressed(nil); // does nothing
}

// Cocoa's own NSApplication does not pass a key release on to the key window while Command is
// held, hence the check on the program's application class.
TEST_F(OrvoCocoaAppDelegateTest, KeyReleasesWithCommandReachTheKeyWindow)
{
    NSWindow* window = msg<NSWindow*>(
        msg<id>(recordingWindowClass(), sel("alloc")), sel("initWithContentRect:styleMask:backing:defer:"),
        NSMakeRect(0, 0, 40, 30), static_cast<NSWindowStyleMask>(NSWindowStyleMaskTitled),
        static_cast<NSBackingStoreType>(NSBackingStoreBuffered), YES);
    // Otherwise close() would release the window too, and the release() after it would be one too
    // many.
    window->setReleasedWhenClosed(NO);
    window->makeKeyAndOrderFront(nil);
    orvo_test::runUntilIdle();
    ASSERT_EQ(NSApp->keyWindow(), window);
    HeadlessDisplay& display = HeadlessDisplay::current();
    const auto id = display.windows().back()->id();

    struct Case {
        const char* what;
        bool controlAnswersForCommand;
        NSEventModifierFlags flags;
    };
    const Case cases[] = {
        {"Command", false, NSEventModifierFlagCommand},
        {"Control where it stands in for Command", true, NSEventModifierFlagControl},
        {"Control", false, NSEventModifierFlagControl},
        {"no modifier", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        display.setControlAnswersForCommand(c.controlAnswersForCommand);
        // Each case expects exactly one entry, so a release that is lost and one that is delivered
        // twice both fail. The second case expects Control itself, not a translation to Command.
        g_windowEvents.clear();
        display.key(id, KeyEvent::Type::Up, kKeyA, c.flags);
        orvo_test::runUntilIdle();
        EXPECT_EQ(g_windowEvents,
                  (std::vector<std::pair<NSEventType, NSEventModifierFlags>>{{NSEventTypeKeyUp, c.flags}}));
    }
    window->close();
    window->release();
}

TEST_F(OrvoCocoaAppDelegateTest, AFileHandedOverReachesTheApplicationOrTheCommandLine)
{
    // Before the start-up: the command line's file.
    EXPECT_TRUE(openFile("/tmp/Early Setup.txt"));
    // The stored name is read back through FileName and compared as a filesystem path, so the test
    // doesn't depend on the form it is stored in.
    Orvo::Vosk::FileName early;
    ASSERT_TRUE(early.setFull(Orvo::Mirra::CLI::s_strOpenFileName));
    EXPECT_EQ(early.getFilesystemPath(), "/tmp/Early Setup.txt");

    FileRecordingModule module;
    msg<void>(m_delegate, sel("applicationWillFinishLaunching:"), static_cast<id>(nullptr));
    ASSERT_TRUE(m_delegate->isInitialized());
    ASSERT_NE(module.app(), nullptr);
    // Emptied so that the check further down shows the second file went to the application alone.
    Orvo::Mirra::CLI::s_strOpenFileName.clear();

    // While running: event 10003 with the file's name, answered as the application answers it.
    EXPECT_FALSE(openFile("/tmp/Later Setup.txt"));
    EXPECT_EQ(module.app()->files, std::vector<std::string>{"/tmp/Later Setup.txt"});
    EXPECT_TRUE(Orvo::Mirra::CLI::s_strOpenFileName.empty());

    // Sent while the local module is still alive; by TearDown it would be gone.
    msg<void>(m_delegate, sel("applicationWillTerminate:"), static_cast<id>(nullptr));
    EXPECT_FALSE(m_delegate->isInitialized());
}

} // namespace
