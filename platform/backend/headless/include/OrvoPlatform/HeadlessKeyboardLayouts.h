#pragma once
// The built-in keyboard layouts of the headless display: U.S. (ANSI) and French (AZERTY), on the
// platform's virtual key codes. The French one has the circumflex and diaeresis dead keys.
#include <OrvoPlatform/KeyboardLayout.h>

namespace orvo::platform::headless {

const display::KeyboardLayoutModel& usKeyboardLayout();
const display::KeyboardLayoutModel& frenchKeyboardLayout();

} // namespace orvo::platform::headless
