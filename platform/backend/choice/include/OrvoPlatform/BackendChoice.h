#pragma once
// The one place that picks the program's back-ends from the environment, at start-up:
//
//   ORVO_DISPLAY_BACKEND  "headless": the headless display (no screen; OrvoPlatform/HeadlessDisplay.h).
//                         "x11": the X11 display of DISPLAY (OrvoPlatform/X11Display.h). Unset or
//                         empty: x11 when DISPLAY is set and not empty, else headless. Any other
//                         value: headless, with a message.
//   ORVO_USB_BACKEND      unset, empty or "libusb": real devices through libusb-1.0.
//                         "sim": the simulated bus, empty; the program plugs in its devices.
//                         Any other value: no USB back-end (a message); no device ever arrives.
//
// Values are compared byte for byte and never echoed: they come from outside. AppKit and IOKit own
// the installed back-ends (OrvoPlatform/DisplayBackend.h, OrvoPlatform/UsbBackend.h); only this
// library names the concrete ones. Main thread.
#include <OrvoPlatform/DisplayBackend.h>
#include <OrvoPlatform/UsbBackend.h>

#include <memory>

namespace orvo::platform {

namespace display {

enum class BackendChoice { Headless, X11 };

// The choice that ORVO_DISPLAY_BACKEND and DISPLAY make, as above.
BackendChoice backendChoiceFromEnvironment();
// A new back-end of `choice`, not started.
std::unique_ptr<DisplayBackend> makeBackend(BackendChoice choice);
// Installs the back-end of backendChoiceFromEnvironment() (installDisplayBackend) and answers it.
// A back-end that cannot start stays installed, and a message on standard error says why.
DisplayBackend* installBackendFromEnvironment();

} // namespace display

namespace usb {

enum class BackendChoice { None, Libusb, Sim };

// The choice that ORVO_USB_BACKEND makes, as above.
BackendChoice backendChoiceFromEnvironment();
// Installs the back-end of backendChoiceFromEnvironment() (installBackend) and answers it, or null
// for no back-end. A back-end that cannot start stays installed without devices, and a message on
// standard error says why.
UsbBackend* installBackendFromEnvironment();

} // namespace usb

// Both of the above: the display first, then USB.
void installBackendsFromEnvironment();

// Asks a copy of this application that already runs on the installed display to come forward
// (DisplayBackend::activateRunningCopy) and answers whether one was reached; false without a display
// back-end. The application calls it at start-up, after installing the back-ends and before its own
// single-instance check decides whether this process ends.
bool activateRunningCopy();

} // namespace orvo::platform
