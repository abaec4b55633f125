// Keys: X key events to the platform's key events, and X modifier states to its modifier flags.
#include "X11Connection.h"
#include "X11KeyboardLayout.h"
#include "X11Window.h"

#include <OrvoPlatform/FunctionKeys.h>

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <string>
#include <utility>

namespace orvo::platform::x11 {

using namespace display;

namespace {

// The modifier flag a modifier key's keysym stands for; 0 for other keys.
unsigned long modifierOfKeysym(KeySym keysym)
{
    switch (keysym) {
    case XK_Shift_L:
    case XK_Shift_R:
        return kShift;
    case XK_Control_L:
    case XK_Control_R:
        return kControl;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_ISO_Level3_Shift:
        return kOption;
    case XK_Super_L:
    case XK_Super_R:
        return kCommand;
    case XK_Caps_Lock:
        return kCapsLock;
    default:
        return 0;
    }
}

} // namespace

unsigned long modifierFlags(unsigned state)
{
    unsigned long flags = 0;
    if (state & LockMask)
        flags |= kCapsLock;
    if (state & ShiftMask)
        flags |= kShift;
    if (state & ControlMask)
        flags |= kControl;
    if (state & (Mod1Mask | Mod5Mask)) // Alt, AltGr
        flags |= kOption;
    if (state & Mod4Mask)
        flags |= kCommand;
    return flags;
}

void X11Display::Impl::handleKey(X11Window& target, XKeyEvent& k)
{
    openInputMethod(); // a key before the first map: the keys after it compose
    lastState = k.state;
    const WindowId id = target.id();
    const bool press = k.type == KeyPress;
    const uint16_t keyCode = virtualKeyCode(k.keycode);
    const KeySym base = XkbKeycodeToKeysym(dpy, static_cast<KeyCode>(k.keycode), 0, 0);
    if (const unsigned long modifier = modifierOfKeysym(base)) {
        // The state is the one before the key: the key's own flag changes.
        unsigned long flags = modifierFlags(k.state);
        if (modifier == kCapsLock)
            flags = press ? flags ^ kCapsLock : flags;
        else
            flags = press ? flags | modifier : flags & ~modifier;
        if (press && keysDown.count(k.keycode))
            return; // a modifier's repeat changes nothing
        if (press)
            keysDown.insert(k.keycode);
        else
            keysDown.erase(k.keycode);
        if (modifier != kCapsLock || press)
            sink->post(KeyEvent{id, KeyEvent::Type::FlagsChanged, keyCode, "", "", false, flags});
        return;
    }
    KeyEvent key{id,
                 press ? KeyEvent::Type::Down : KeyEvent::Type::Up,
                 keyCode,
                 "",
                 "",
                 false,
                 modifierFlags(k.state)};
    if (press) {
        // What the input method composed comes as a press of no key (keycode 0) that is never
        // released: each is a press of its own, not a repeat of the one before.
        const bool composed = k.keycode == 0;
        key.isRepeat = !composed && keysDown.count(k.keycode) > 0;
        key.characters = typedText(target.inputContext(), k);
        XKeyEvent plain = k;
        plain.state &= ~(ControlMask | Mod1Mask | Mod4Mask | Mod5Mask);
        key.charactersIgnoringModifiers = typedText(target.inputContext(), plain);
        // The cursor, editing and function keys mean their position, not what X types for them
        // (nothing, or Delete's 0x7F for forward delete).
        const std::string fixed = fixedKeyText(keyCode, (k.state & ShiftMask) != 0);
        if (!fixed.empty())
            key.characters = key.charactersIgnoringModifiers = fixed;
        if (!composed) {
            keysDown.insert(k.keycode);
            keyTexts[k.keycode] = {key.characters, key.charactersIgnoringModifiers};
        }
    } else {
        keysDown.erase(k.keycode);
        auto texts = keyTexts.find(k.keycode);
        if (texts != keyTexts.end()) {
            key.characters = texts->second.first;
            key.charactersIgnoringModifiers = texts->second.second;
            keyTexts.erase(texts);
        }
    }
    sink->post(std::move(key));
}

} // namespace orvo::platform::x11
