// NSAlert through the headless display back-end, and NSEvent's modifier flags.
#include <AppKit/NSAlert.h>
#include <AppKit/NSEvent.h>
#include <CoreFoundation/CFRunLoop.h>
#include <OrvoPlatform/HeadlessDisplay.h>
#include <OrvoTesting/VirtualTime.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using orvo::platform::headless::HeadlessDisplay;

HeadlessDisplay& display()
{
    return HeadlessDisplay::current();
}

std::vector<std::string> titlesOf(const orvo::platform::display::AlertModel& alert)
{
    std::vector<std::string> titles;
    for (const auto& button : alert.buttons)
        titles.push_back(button.title + "=" + std::to_string(button.tag));
    return titles;
}

class AppKitAlert : public ::testing::Test {
protected:
    void SetUp() override
    {
        display().reset();
        m_pool = objc_autoreleasePoolPush();
        m_alert = NSAlert::alloc()->init();
    }
    void TearDown() override
    {
        objc_release(m_alert);
        objc_autoreleasePoolPop(m_pool);
        display().reset();
    }

    NSAlert* m_alert = nullptr;
    void* m_pool = nullptr;
};

TEST_F(AppKitAlert, AlertWithoutButtonsShowsOKAndAnswersTheFirstButtonReturn)
{
    m_alert->setMessageText(NSSTR("Orvo"));
    m_alert->setInformativeText(NSString::stringWithUTF8String("Disk f\xC3\xBCll"));
    EXPECT_EQ(m_alert->alertStyle(), NSWarningAlertStyle);
    m_alert->setAlertStyle(NSInformationalAlertStyle);

    EXPECT_EQ(m_alert->runModal(), NSAlertFirstButtonReturn);

    ASSERT_EQ(display().shownAlerts().size(), 1u);
    const auto& shown = display().shownAlerts()[0];
    EXPECT_EQ(shown.alert.style, NSInformationalAlertStyle);
    EXPECT_EQ(shown.alert.messageText, "Orvo");
    EXPECT_EQ(shown.alert.informativeText, "Disk f\xC3\xBCll");
    EXPECT_EQ(titlesOf(shown.alert), (std::vector<std::string>{"OK=1000"}));
    EXPECT_EQ(m_alert->buttons()->count(), 1u);
}

TEST_F(AppKitAlert, AnswerIsTheTagOfTheScriptedOrElseTheDefaultButton)
{
    NSButton* yes = m_alert->addButtonWithTitle(NSSTR("Yes"));
    NSButton* no = m_alert->addButtonWithTitle(NSSTR("No"));
    NSButton* cancel = m_alert->addButtonWithTitle(NSSTR("Cancel"));
    EXPECT_EQ((std::vector<NSInteger>{yes->tag(), no->tag(), cancel->tag()}),
              (std::vector<NSInteger>{NSAlertFirstButtonReturn, NSAlertSecondButtonReturn,
                                      NSAlertThirdButtonReturn}));
    NSArray* buttons = m_alert->buttons();
    ASSERT_EQ(buttons->count(), 3u);
    EXPECT_EQ(buttons->objectAtIndex(1), no);
    EXPECT_EQ(no->cell()->controlView(), no);
    yes->setTag(2);
    no->setTag(3);
    cancel->setTag(1);

    // Without a default button cell, the first button is the default.
    EXPECT_EQ(m_alert->runModal(), 2);
    m_alert->window()->setDefaultButtonCell(cancel->cell());
    EXPECT_EQ(m_alert->window()->defaultButtonCell(), cancel->cell());

    struct Case {
        const char* script; // a title, or a tag as text after '#'
        NSModalResponse answer;
    };
    const Case cases[] = {
        {nullptr, 1}, // the default button
        {"No", 3},    // by title
        {"#2", 2},    // by tag
        {"Maybe", 1}, // names no button: the default
        {"#7", 1},
    };
    for (const Case& c : cases) {
        if (c.script && c.script[0] == '#')
            display().answerNextAlertWithTag(std::stol(c.script + 1));
        else if (c.script)
            display().answerNextAlertWithTitle(c.script);
        EXPECT_EQ(m_alert->runModal(), c.answer) << (c.script ? c.script : "no script");
    }

    const auto& last = display().shownAlerts().back();
    EXPECT_EQ(titlesOf(last.alert), (std::vector<std::string>{"Yes=2", "No=3", "Cancel=1"}));
    EXPECT_EQ(last.alert.defaultButton, 2u);
    EXPECT_EQ(last.answer, 1);
}

// A timer of the main loop in `mode` that calls `action`, first after `delay` seconds, then every
// `interval` seconds when that is not 0. The caller releases it.
CFRunLoopTimerRef addTimer(CFRunLoopMode mode, double delay, double interval, std::function<void()> action)
{
    CFRunLoopTimerContext context{};
    context.info = new std::function<void()>(std::move(action));
    context.release = [](const void* info) { delete static_cast<const std::function<void()>*>(info); };
    CFRunLoopTimerRef timer = CFRunLoopTimerCreate(
        nullptr, CFAbsoluteTimeGetCurrent() + delay, interval, 0, 0,
        [](CFRunLoopTimerRef, void* info) { (*static_cast<std::function<void()>*>(info))(); }, &context);
    CFRunLoopAddTimer(CFRunLoopGetMain(), timer, mode);
    return timer;
}

// The alert runs the main loop in the modal-panel mode until it is answered: the common modes'
// timers fire inside it, a default-mode timer waits until it is over, and on the virtual clock an
// unanswered alert ends after the run limit even while a repeating timer keeps the loop busy.
TEST_F(AppKitAlert, RunsTheMainLoopInTheModalPanelModeUntilAnswered)
{
    orvo_test::ScopedVirtualTime time;
    m_alert->addButtonWithTitle(NSSTR("Yes"));
    m_alert->addButtonWithTitle(NSSTR("No"));
    display().setNestedRunLimit(std::chrono::seconds(5));
    int ticks = 0;
    struct Case {
        const char* name;
        double delay, interval; // of a common-mode timer
        std::function<void()> action;
        NSModalResponse answer;
        uint64_t seconds; // of virtual time the alert took
        int ticks;
    };
    const Case cases[] = {
        {"answered from inside the run", 2, 0, [] { display().answerNextAlertWithTitle("No"); },
         NSAlertSecondButtonReturn, 2, 0},
        {"no answer within the limit", 0.04, 0.04, [&] { ++ticks; }, NSAlertFirstButtonReturn, 5, 125},
        {"stopped from outside", 1, 0, [] { CFRunLoopStop(CFRunLoopGetMain()); }, NSAlertFirstButtonReturn, 1,
         0},
    };
    for (const Case& c : cases) {
        ticks = 0;
        CFRunLoopTimerRef inside = addTimer(kCFRunLoopCommonModes, c.delay, c.interval, c.action);
        bool defaultModeFired = false;
        CFRunLoopTimerRef held = addTimer(kCFRunLoopDefaultMode, 0.5, 0, [&] { defaultModeFired = true; });
        const uint64_t start = time.clock().monotonicNanos();

        EXPECT_EQ(m_alert->runModal(), c.answer) << c.name;

        EXPECT_EQ(time.clock().monotonicNanos() - start, c.seconds * 1'000'000'000u) << c.name;
        EXPECT_EQ(ticks, c.ticks) << c.name;
        EXPECT_FALSE(defaultModeFired) << c.name;
        CFRunLoopTimerInvalidate(inside);
        CFRelease(inside);
        orvo_test::runUntilIdle();
        EXPECT_TRUE(defaultModeFired) << c.name;
        CFRelease(held);
    }
}

// Until the program installs a display back-end nobody can answer: the default button is pressed,
// and no modifier key is held.
TEST_F(AppKitAlert, WithoutADisplayBackEndTheDefaultButtonIsPressed)
{
    display().setModifierFlags(NSEventModifierFlagShift);
    m_alert->addButtonWithTitle(NSSTR("Yes"));
    NSButton* no = m_alert->addButtonWithTitle(NSSTR("No"));
    m_alert->window()->setDefaultButtonCell(no->cell());
    orvo::platform::display::installDisplayBackend(nullptr);

    EXPECT_EQ(m_alert->runModal(), NSAlertSecondButtonReturn);
    EXPECT_EQ(NSEvent::modifierFlags(), 0u);

    orvo::platform::display::installDisplayBackend(std::make_unique<HeadlessDisplay>());
}

TEST(AppKitEvent, ModifierFlagsAreTheHeadlessBackEndsCurrentKeys)
{
    display().setModifierFlags(NSEventModifierFlagShift | NSEventModifierFlagCommand);
    EXPECT_EQ(NSEvent::modifierFlags(), 0x20000u | 0x100000u);
    display().reset();
    EXPECT_EQ(NSEvent::modifierFlags(), 0u);
}

} // namespace
