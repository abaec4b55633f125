#pragma once
// Where the text input sources read the current keyboard layout: AppKit points it at the installed
// display back-end. A source that answers null (or none at all) means no layout. Main thread.
#include <OrvoPlatform/KeyboardLayout.h>

namespace orvo::platform::services {

using KeyboardLayoutSource = const platform::display::KeyboardLayoutModel* (*)();
void setKeyboardLayoutSource(KeyboardLayoutSource source);

} // namespace orvo::platform::services
