// STOPGAP until NSAlert exists in the platform layer: the alert is written to the standard error
// stream and answered at once with the button that Return would press (the default button, else
// the first). Replace the body with the NSAlert bridge.
#include "macOS/MessageAlert.h"

#include <cstdio>

namespace Orvo::Vosk::DETAIL {

Message::eButton showAlert(const CharSequence& text, const char* caption,
                           const std::vector<AlertButton>& buttons, Message::eButton defaultButton,
                           Message::eIcon /*icon*/)
{
    std::fprintf(stderr, "%s\n%.*s\n", caption, static_cast<int>(text.size()),
                 text.data() ? text.data() : "");
    Message::eButton pressed = buttons.empty() ? defaultButton : buttons.front().tag;
    for (const AlertButton& button : buttons) {
        std::fprintf(stderr, "[%s] ", button.title.c_str());
        if (defaultButton != Message::kButtonNone && button.tag == defaultButton)
            pressed = button.tag;
    }
    std::fputc('\n', stderr);
    return pressed;
}

} // namespace Orvo::Vosk::DETAIL
