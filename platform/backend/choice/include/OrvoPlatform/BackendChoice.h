#pragma once
// The one place that picks the program's back-ends from the environment, at start-up:
//
//   ORVO_DISPLAY_BACKEND  "headless": the headless display (no screen; OrvoPlatform/HeadlessDisplay.h).
//                         Unset, empty or "x11": the X11 display of DISPLAY
//                         (OrvoPlatform/X11Display.h); a display that cannot be opened is an error,
//                         never a silent run without a screen. Any other value: an error.
//   ORVO_USB_BACKEND      unset, empty or "libusb": real devices through libusb-1.0.
//                         "sim": the simulated bus, empty; the program plugs in its devices.
//                         Any other value: no USB back-end (a message); no device ever arrives.
//
// Values are compared byte for byte: they come from outside, and only DISPLAY is echoed (escaped). AppKit and
// IOKit own the installed back-ends (OrvoPlatform/DisplayBackend.h, OrvoPlatform/UsbBackend.h); only this
// library names the concrete ones. Main thread.
#include <OrvoPlatform/DisplayBackend.h>
#include <OrvoPlatform/UsbBackend.h>

#include <memory>

namespace orvo::platform {

namespace display {

// None: ORVO_DISPLAY_BACKEND names no back-end.
enum class BackendChoice { Headless, X11, None };

// The choice that ORVO_DISPLAY_BACKEND makes, as above.
BackendChoice backendChoiceFromEnvironment();
// A new back-end of `choice`, not started; null for None.
std::unique_ptr<DisplayBackend> makeBackend(BackendChoice choice);
// Installs the back-end of backendChoiceFromEnvironment() (installDisplayBackend) and answers it.
// When there is none, or it cannot start (an X display that cannot be opened), one line on
// standard error says why (naming the display), no back-end stays installed, and the answer is null.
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

// The hand-over of a second start: when another copy of this application (the main bundle's
// identifier) runs for this user (OrvoPlatform/RunningApplications.h), asks it to come forward on
// the installed display (DisplayBackend::activateRunningCopy) and answers true: this process then
// ends, having registered nothing, and must read and write nothing of the user's. Unless a copy on
// this display was reached, and so came forward, one line on standard error says where the running
// copy shows (its display, or without a screen) and its pid. Otherwise this process registers as
// the running copy and the answer is false. The program calls it at start-up, after installing the
// display back-end and before anything else.
bool handOverToRunningCopy();

} // namespace orvo::platform
