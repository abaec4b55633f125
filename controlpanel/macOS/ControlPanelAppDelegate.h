#pragma once
// The control panel's application delegate: launching runs the framework's module start-up (a
// failed start asks to terminate), a termination request runs the framework's quit protocol, and
// termination destroys the windows and shuts the module down. Becoming and resigning active reach
// the application as events. A copy launched hidden (from the login item) hides the application
// once launching has finished, as the launcher hides such an item. Main thread only.
#include <objc/runtime.h>

namespace ControlPanelAppDelegate {

// A new delegate object (retained by the caller), made the shared application's delegate;
// `launchedHidden`: the process was started to launch hidden (OrvoLaunchedHidden).
id install(bool launchedHidden = false);
// Whether the module start-up succeeded and termination has not run yet.
bool isInitialized();

} // namespace ControlPanelAppDelegate
