// The message box shown as an NSAlert, through the headless display back-end.
#include "Vosk/Application.h"
#include "Vosk/Message.h"

#include <OrvoPlatform/HeadlessDisplay.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using orvo::platform::headless::HeadlessDisplay;
using Orvo::Vosk::Message;

namespace {

HeadlessDisplay& display()
{
    return HeadlessDisplay::current();
}

std::vector<std::string> buttonsOf(const orvo::platform::display::AlertModel& alert)
{
    std::vector<std::string> buttons;
    for (const auto& button : alert.buttons)
        buttons.push_back(button.title + "=" + std::to_string(button.tag));
    return buttons;
}

class MessageAlertTest : public ::testing::Test {
protected:
    void SetUp() override { display().reset(); }
    void TearDown() override { display().reset(); }
};

TEST_F(MessageAlertTest, OneOKButtonUnderTheApplicationName)
{
    EXPECT_EQ(Message::kButtonOK, Message::show("Disk full", Message::kOK, Message::kButtonNone,
                                                Message::kIconInformation, nullptr));

    ASSERT_EQ(display().shownAlerts().size(), 1u);
    const auto& alert = display().shownAlerts()[0].alert;
    EXPECT_EQ(alert.messageText, Orvo::Vosk::Application::s_pAppName);
    EXPECT_EQ(alert.informativeText, "Disk full");
    EXPECT_EQ(alert.style, 1u); // informational
    EXPECT_EQ(buttonsOf(alert), (std::vector<std::string>{"OK=0"}));
    EXPECT_EQ(alert.defaultButton, 0u);
}

TEST_F(MessageAlertTest, DefaultButtonIsTheOneWithItsTagAndThePressedTagIsTheAnswer)
{
    display().answerNextAlertWithTitle("No");
    EXPECT_EQ(Message::kButtonNo, Message::show("Save changes?", Message::kYesNoCancel,
                                                Message::kButtonCancel, Message::kIconWarning, "Save"));

    ASSERT_EQ(display().shownAlerts().size(), 1u);
    const auto& alert = display().shownAlerts()[0].alert;
    EXPECT_EQ(alert.messageText, "Save");
    EXPECT_EQ(alert.style, 0u); // warning
    EXPECT_EQ(buttonsOf(alert), (std::vector<std::string>{"Yes=2", "No=3", "Cancel=1"}));
    EXPECT_EQ(alert.buttons[alert.defaultButton].title, "Cancel");

    // A default that no button carries leaves the first button the default.
    EXPECT_EQ(Message::kButtonOK,
              Message::show("x", Message::kOKCancel, Message::kButtonYes, Message::kIconWarning, "Save"));
}

TEST_F(MessageAlertTest, ATypeOutsideTheTableShowsNothing)
{
    EXPECT_EQ(Message::kButtonAbort,
              Message::show("text", static_cast<Message::eType>(9), Message::kButtonAbort,
                            Message::kIconInformation, nullptr));
    EXPECT_TRUE(display().shownAlerts().empty());
}

TEST_F(MessageAlertTest, IconGivesTheStyleAndInvalidUTF8IsDropped)
{
    struct Case {
        int icon;
        unsigned long style;
    };
    const Case cases[] = {{0, 1}, {1, 2}, {2, 0}, {3, 1}, {4, 1}, {9, 0} /* the alert's own */};
    for (const Case& c : cases)
        Message::show("Disk \xFF"
                      "full\xC3",
                      Message::kOK, Message::kButtonNone, static_cast<Message::eIcon>(c.icon),
                      "Caption \xE2\x82");

    ASSERT_EQ(display().shownAlerts().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& alert = display().shownAlerts()[i].alert;
        EXPECT_EQ(alert.style, cases[i].style) << "icon " << cases[i].icon;
        EXPECT_EQ(alert.informativeText, "Disk full");
        EXPECT_EQ(alert.messageText, "Caption ");
    }
}

} // namespace
