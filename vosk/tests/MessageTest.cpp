// Tests messages: the hook that takes the alert's place and types outside the table.
#include "Vosk/Message.h"

#include <gtest/gtest.h>

#include <string>

using Orvo::Vosk::CharSequence;
using Orvo::Vosk::Message;

namespace {

class MessageTest : public ::testing::Test {
protected:
    void TearDown() override { Message::s_showMessageFunctor = nullptr; }
};

TEST_F(MessageTest, TheHookTakesTheAlertsPlace)
{
    struct Seen {
        std::string text;
        Message::eType type;
        Message::eButton defaultButton;
        Message::eIcon icon;
        const char* caption;
    } seen{};
    int calls = 0;
    Message::s_showMessageFunctor = [&](const CharSequence& text, Message::eType type,
                                        Message::eButton defaultButton, Message::eIcon icon,
                                        const char* caption) {
        ++calls;
        seen = {text.str(), type, defaultButton, icon, caption};
        return Message::kButtonNo;
    };
    const char* caption = "Save";
    EXPECT_EQ(Message::kButtonNo, Message::show("Save changes?", Message::kYesNoCancel,
                                                Message::kButtonCancel, Message::kIconWarning, caption));
    EXPECT_EQ(1, calls);
    EXPECT_EQ("Save changes?", seen.text);
    EXPECT_EQ(Message::kYesNoCancel, seen.type);
    EXPECT_EQ(Message::kButtonCancel, seen.defaultButton);
    EXPECT_EQ(Message::kIconWarning, seen.icon);
    EXPECT_EQ(caption, seen.caption);

    // Even a type outside the table goes to the hook unchanged.
    Message::show("x", static_cast<Message::eType>(9), Message::kButtonAbort, Message::kIconInformation,
                  nullptr);
    EXPECT_EQ(9, seen.type);
    EXPECT_EQ(nullptr, seen.caption);
}

TEST_F(MessageTest, ATypeOutsideTheTableShowsNothingAndAnswersTheDefault)
{
    for (int type : {-1, 6, 9}) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Message::kButtonAbort,
                  Message::show("text", static_cast<Message::eType>(type), Message::kButtonAbort,
                                Message::kIconInformation, nullptr));
        EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
    }
}

} // namespace
