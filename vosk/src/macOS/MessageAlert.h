#pragma once
// The Cocoa side of the message box: one application-modal NSAlert.
#include <string>
#include <vector>

#include "Vosk/CharSequence.h"
#include "Vosk/Message.h"

namespace Orvo::Vosk::DETAIL {

struct AlertButton {
    std::string title;    // already translated
    Message::eButton tag; // the answer when this button is pressed
};

// Runs an alert with `caption` as its message text, `text` as its informative text and the buttons
// in the given order; `defaultButton` (unless kButtonNone) becomes the default button when one has
// its tag. The style follows `icon`. Answers the pressed button's tag. Main thread.
Message::eButton showAlert(const CharSequence& text, const char* caption,
                           const std::vector<AlertButton>& buttons, Message::eButton defaultButton,
                           Message::eIcon icon);

} // namespace Orvo::Vosk::DETAIL
