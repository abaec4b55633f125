#pragma once
// Which USB back-end the program uses, chosen from the environment at start-up.
//
//   ORVO_USB_BACKEND unset, empty or "libusb": real devices through libusb-1.0 (LibusbBackend.h).
//   ORVO_USB_BACKEND=sim: the simulated bus (SimBus.h), empty; the program plugs in its devices.
//   Any other value: no back-end (a message on standard error); no device ever arrives.
//
// Defined here, inline, because it needs both back-end libraries and neither library needs the
// other: a program that includes this header links both (orvo_platform does).
#include <OrvoPlatform/LibusbBackend.h>
#include <OrvoPlatform/SimBus.h>
#include <OrvoPlatform/UsbBackend.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace orvo::platform::usb {

enum class BackendChoice { None, Libusb, Sim };

// The choice that ORVO_USB_BACKEND makes, as above.
inline BackendChoice backendChoiceFromEnvironment()
{
    const char* value = std::getenv("ORVO_USB_BACKEND");
    if (!value || !*value || std::strcmp(value, "libusb") == 0)
        return BackendChoice::Libusb;
    if (std::strcmp(value, "sim") == 0)
        return BackendChoice::Sim;
    return BackendChoice::None;
}

// Installs the back-end of backendChoiceFromEnvironment() (installBackend) and answers it, or null
// for no back-end. A back-end that cannot start stays installed without devices, and a message on
// standard error says why. Main thread, at start-up.
inline UsbBackend* installBackendFromEnvironment()
{
    std::unique_ptr<UsbBackend> backend;
    switch (backendChoiceFromEnvironment()) {
    case BackendChoice::Libusb:
        backend = std::make_unique<LibusbBackend>();
        break;
    case BackendChoice::Sim:
        backend = std::make_unique<SimBus>();
        break;
    case BackendChoice::None:
        // The value itself is not echoed: it comes from outside and the message does not need it.
        std::fputs("ORVO_USB_BACKEND is neither \"libusb\" nor \"sim\": no USB devices are used.\n", stderr);
        installBackend(nullptr);
        return nullptr;
    }
    UsbBackend* installed = backend.get();
    const IOReturn started = installBackend(std::move(backend));
    if (started != kIOReturnSuccess)
        std::fprintf(stderr, "USB back-end \"%s\" could not start (0x%08x): no USB devices are used.\n",
                     installed->name(), static_cast<unsigned>(started));
    return installed;
}

} // namespace orvo::platform::usb
