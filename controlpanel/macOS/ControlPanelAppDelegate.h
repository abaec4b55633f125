#pragma once
// The control panel's application delegate: launching runs the framework's module start-up (a
// failed start asks to terminate), a termination request runs the framework's quit protocol, and
// termination destroys the windows and shuts the module down. Becoming and resigning active reach
// the application as events. Main thread only.
#include <objc/runtime.h>

namespace ControlPanelAppDelegate {

// A new delegate object (retained by the caller), made the shared application's delegate.
id install();
// Whether the module start-up succeeded and termination has not run yet.
bool isInitialized();

} // namespace ControlPanelAppDelegate
