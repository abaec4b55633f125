#include "OrvoPlatform/BackendChoice.h"

#include <OrvoPlatform/HeadlessDisplay.h>
#include <OrvoPlatform/LibusbBackend.h>
#include <OrvoPlatform/SimBus.h>
#include <OrvoPlatform/X11Display.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orvo::platform {

namespace {
bool isSet(const char* value)
{
    return value && *value;
}
} // namespace

namespace display {

BackendChoice backendChoiceFromEnvironment()
{
    const char* value = std::getenv("ORVO_DISPLAY_BACKEND");
    if (!isSet(value))
        return isSet(std::getenv("DISPLAY")) ? BackendChoice::X11 : BackendChoice::Headless;
    if (std::strcmp(value, "x11") == 0)
        return BackendChoice::X11;
    if (std::strcmp(value, "headless") != 0)
        std::fputs("ORVO_DISPLAY_BACKEND is neither \"headless\" nor \"x11\": no screen is used.\n", stderr);
    return BackendChoice::Headless;
}

std::unique_ptr<DisplayBackend> makeBackend(BackendChoice choice)
{
    switch (choice) {
    case BackendChoice::X11:
        return std::make_unique<x11::X11Display>();
    case BackendChoice::Headless:
        break;
    }
    return std::make_unique<headless::HeadlessDisplay>();
}

DisplayBackend* installBackendFromEnvironment()
{
    std::unique_ptr<DisplayBackend> backend = makeBackend(backendChoiceFromEnvironment());
    DisplayBackend* installed = backend.get();
    if (!installDisplayBackend(std::move(backend)))
        std::fprintf(stderr, "Display back-end \"%s\" could not start: no screen is used.\n",
                     installed->name());
    return installed;
}

} // namespace display

namespace usb {

BackendChoice backendChoiceFromEnvironment()
{
    const char* value = std::getenv("ORVO_USB_BACKEND");
    if (!isSet(value) || std::strcmp(value, "libusb") == 0)
        return BackendChoice::Libusb;
    if (std::strcmp(value, "sim") == 0)
        return BackendChoice::Sim;
    return BackendChoice::None;
}

UsbBackend* installBackendFromEnvironment()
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

} // namespace usb

void installBackendsFromEnvironment()
{
    display::installBackendFromEnvironment();
    usb::installBackendFromEnvironment();
}

bool activateRunningCopy()
{
    display::DisplayBackend* backend = display::installedDisplayBackend();
    return backend && backend->activateRunningCopy();
}

} // namespace orvo::platform
