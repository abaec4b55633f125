#include "Vosk/Message.h"

#include <iterator>
#include <vector>

#include "Vosk/Application.h"
#include "Vosk/TextDomain.h"
#include "macOS/MessageAlert.h"

namespace Orvo::Vosk {

Message::ShowMessageFunctor Message::s_showMessageFunctor;

namespace {

struct ButtonEntry {
    const char* label;
    Message::eButton tag;
};

struct ButtonSet {
    ButtonEntry buttons[3];
    int count;
};

// Indexed by eType.
const ButtonSet kButtonSets[] = {
    {{{"OK", Message::kButtonOK}}, 1},
    {{{"OK", Message::kButtonOK}, {"Cancel", Message::kButtonCancel}}, 2},
    {{{"Yes", Message::kButtonYes}, {"No", Message::kButtonNo}}, 2},
    {{{"Yes", Message::kButtonYes}, {"No", Message::kButtonNo}, {"Cancel", Message::kButtonCancel}}, 3},
    {{{"Retry", Message::kButtonRetry}, {"Cancel", Message::kButtonCancel}}, 2},
    {{{"Abort", Message::kButtonAbort}, {"Retry", Message::kButtonRetry}, {"Ignore", Message::kButtonIgnore}},
     3},
};

} // namespace

Message::eButton Message::show(const CharSequence& text, eType type, eButton defaultButton, eIcon icon,
                               const char* caption)
{
    if (s_showMessageFunctor)
        return s_showMessageFunctor(text, type, defaultButton, icon, caption);
    if (static_cast<int>(type) < 0 || static_cast<size_t>(type) >= std::size(kButtonSets))
        return defaultButton;

    const ButtonSet& set = kButtonSets[type];
    std::vector<DETAIL::AlertButton> buttons;
    for (int i = 0; i < set.count; ++i) {
        const ButtonEntry& entry = set.buttons[i];
        buttons.push_back({GetLibraryTextDomain().get(entry.label), entry.tag});
    }
    return DETAIL::showAlert(text, caption ? caption : Application::s_pAppName, buttons, defaultButton, icon);
}

} // namespace Orvo::Vosk
