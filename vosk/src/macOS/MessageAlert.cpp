// The message box as an NSAlert: caption as message text, text as informative text, one button per
// entry with its answer as the tag, the default button's cell as the window's default, the style
// from the icon; runModal answers the pressed button's tag.
#include "macOS/MessageAlert.h"

#include <AppKit/NSAlert.h>
#include <objc/NSAutoreleasePool.h>

#include <boost/locale/encoding_utf.hpp>

#include <string>

namespace Orvo::Vosk::DETAIL {

namespace {

// A new string (owned by the caller) of the UTF-8 text; invalid sequences are dropped.
NSString* newStringFromUTF8(const CharSequence& text)
{
    std::u16string units = boost::locale::conv::utf_to_utf<char16_t>(text.data(), text.data() + text.size(),
                                                                     boost::locale::conv::skip);
    return NSString::alloc()->initWithCharacters(reinterpret_cast<const unichar*>(units.data()),
                                                 units.size());
}

// The alert style of an icon; false for an icon that leaves the alert's own style.
bool alertStyleFor(Message::eIcon icon, NSAlertStyle& style)
{
    switch (icon) {
    case Message::kIconInformation:
    case Message::kIconQuestion:
    case Message::kIconApplication:
        style = NSInformationalAlertStyle;
        return true;
    case Message::kIconError:
        style = NSCriticalAlertStyle;
        return true;
    case Message::kIconWarning:
        style = NSWarningAlertStyle;
        return true;
    }
    return false;
}

} // namespace

Message::eButton showAlert(const CharSequence& text, const char* caption,
                           const std::vector<AlertButton>& buttons, Message::eButton defaultButton,
                           Message::eIcon icon)
{
    NSAutoreleasePool* pool = NSAutoreleasePool::alloc()->init();

    NSAlert* alert = NSAlert::alloc()->init();
    NSString* messageText = newStringFromUTF8(caption);
    NSString* informativeText = newStringFromUTF8(text);
    alert->setMessageText(messageText);
    alert->setInformativeText(informativeText);

    NSButton* defaultCandidate = nullptr;
    for (const AlertButton& button : buttons) {
        NSString* title = newStringFromUTF8(button.title);
        NSButton* added = alert->addButtonWithTitle(title);
        title->release();
        added->setTag(button.tag);
        if (defaultButton != Message::kButtonNone && button.tag == defaultButton && !defaultCandidate)
            defaultCandidate = added;
    }
    if (defaultCandidate)
        alert->window()->setDefaultButtonCell(defaultCandidate->cell());

    NSAlertStyle style;
    if (alertStyleFor(icon, style))
        alert->setAlertStyle(style);

    auto pressed = static_cast<Message::eButton>(alert->runModal());

    messageText->release();
    informativeText->release();
    alert->release();
    pool->drain();
    return pressed;
}

} // namespace Orvo::Vosk::DETAIL
