#pragma once
// Message: the modal message box. show() asks or tells the user in an application-modal alert and
// answers the button pressed; it runs on the main thread and blocks until the user answers.
// A hook set in s_showMessageFunctor takes the alert's place (it is read without a lock).
#include <functional>

#include <Vosk/CharSequence.h>

namespace Orvo::Vosk {

class Message {
public:
    // The buttons of the box, left to right. The enumerations are ints, so that any value can be
    // passed (and a type outside the table is answered as documented).
    enum eType : int {
        kOK = 0,               // "OK"
        kOKCancel = 1,         // "OK", "Cancel"
        kYesNo = 2,            // "Yes", "No"
        kYesNoCancel = 3,      // "Yes", "No", "Cancel"
        kRetryCancel = 4,      // "Retry", "Cancel"
        kAbortRetryIgnore = 5, // "Abort", "Retry", "Ignore"
    };
    enum eButton : int {
        kButtonOK = 0,
        kButtonCancel = 1,
        kButtonYes = 2,
        kButtonNo = 3,
        kButtonAbort = 4,
        kButtonRetry = 5,
        kButtonIgnore = 6,
        kButtonNone = 7, // no default button chosen
    };
    // The alert's style: 0, 3 and 4 informational, 1 critical, 2 warning.
    enum eIcon : int {
        kIconInformation = 0,
        kIconError = 1,
        kIconWarning = 2,
        kIconQuestion = 3,
        kIconApplication = 4,
    };

    using ShowMessageFunctor = std::function<eButton(const CharSequence& text, eType type,
                                                     eButton defaultButton, eIcon icon, const char* caption)>;

    // Shows `text` under `caption` (the application's name when null) with the buttons of `type`;
    // `defaultButton` is the one that Return presses (kButtonNone keeps the first). A `type`
    // outside the table shows nothing and answers `defaultButton`.
    static eButton show(const CharSequence& text, eType type, eButton defaultButton, eIcon icon,
                        const char* caption);

    static ShowMessageFunctor s_showMessageFunctor;
};

} // namespace Orvo::Vosk
