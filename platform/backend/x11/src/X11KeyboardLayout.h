#pragma once
// The X keyboard as a keyboard layout of the platform's virtual key codes: for each key, what it
// types in the current XKB group with no modifier, Shift, the third level (AltGr, which is Option
// here) and both. Keypad keys type their digits, as Num Lock were on. Dead keys type nothing.
#include "X11Connection.h"

#include <string>

namespace orvo::platform::x11 {

// What a key press types: through the input context when there is one (Xutf8LookupString), else
// through Xlib's own translation (XLookupString). UTF-8 either way.
std::string typedText(XIC ic, XKeyEvent event);

// Describes the X keyboard of `dpy` in `group`. With `ic`, each key is translated through it as a
// key press is. Without one, each key's text is known from its keysym where that tells it exactly
// (what an input context would give too); answers false when some key's text would need an input
// context (a dead key, a legacy keysym of a script other than Latin-1): that key then has
// XLookupString's text.
bool describeKeyboard(Display* dpy, XIC ic, Window window, int group, display::KeyboardLayoutModel& layout);

} // namespace orvo::platform::x11
