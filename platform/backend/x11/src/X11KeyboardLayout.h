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

// Describes the X keyboard of `dpy` in `group`; `ic` translates as for key presses (may be null).
void describeKeyboard(Display* dpy, XIC ic, Window window, int group, display::KeyboardLayoutModel& layout);

} // namespace orvo::platform::x11
