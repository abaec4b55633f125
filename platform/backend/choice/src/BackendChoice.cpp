/*
 * Turns two environment variables into installed display and USB back-ends, then decides whether
 * this process goes on or gives way to a copy already running. For both kinds the value is first
 * mapped to a choice, the chosen object is built, and ownership passes to the layer that starts
 * it. A display that fails to start is taken out again, while a USB back-end that fails stays in
 * place. The hand-over relies on the installed display twice: registering records its name, and a
 * running copy is asked through it to come forward.
 */
#include "OrvoPlatform/BackendChoice.h"

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFString.h>
#include <OrvoPlatform/HeadlessDisplay.h>
#include <OrvoPlatform/LibusbBackend.h>
#include <OrvoPlatform/RunningApplications.h>
#include <OrvoPlatform/SimBus.h>
#include <OrvoPlatform/X11Display.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace orvo::platform {

namespace {
bool isSet(const char* value)
{
    return value && *value;
}

// `value` quoted for a message: printable ASCII kept, every other byte as \xNN, cut after 200
// bytes (it comes from outside).
std::string quoted(const char* value)
{
    // The limit counts input bytes, not output characters: 200 bytes that all need escaping become
    // 800 characters, and a 201st byte adds only the dots. The quote and the backslash are escaped
    // too (\x22, \x5c), so the closing quote stays unambiguous.
    std::string text = "\"";
    size_t length = 0;
    for (const char* at = value; *at; ++at, ++length) {
        if (length == 200) {
            text += "...";
            break;
        }
        // Where char is signed, byte 0xe9 would otherwise reach snprintf as a negative int and
        // print as ffffffe9 instead of e9.
        const unsigned char byte = static_cast<unsigned char>(*at);
        if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\') {
            text += static_cast<char>(byte);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            text += escaped;
        }
    }
    return text + "\"";
}
} // namespace

namespace display {

BackendChoice backendChoiceFromEnvironment()
{
    const char* value = std::getenv("ORVO_DISPLAY_BACKEND");
    // isSet comes first because strcmp must not be given the null that getenv answers for an unset
    // variable.
    if (!isSet(value) || std::strcmp(value, "x11") == 0)
        return BackendChoice::X11;
    if (std::strcmp(value, "headless") == 0)
        return BackendChoice::Headless;
    return BackendChoice::None;
}

std::unique_ptr<DisplayBackend> makeBackend(BackendChoice choice)
{
    switch (choice) {
    case BackendChoice::X11:
        return std::make_unique<x11::X11Display>();
    case BackendChoice::Headless:
        return std::make_unique<headless::HeadlessDisplay>();
    case BackendChoice::None:
        break;
    }
    return nullptr;
}

DisplayBackend* installBackendFromEnvironment()
{
    const BackendChoice choice = backendChoiceFromEnvironment();
    if (choice == BackendChoice::None) {
        std::fputs("ORVO_DISPLAY_BACKEND is neither \"headless\" nor \"x11\": no display is opened.\n",
                   stderr);
        installDisplayBackend(nullptr);
        return nullptr;
    }
    std::unique_ptr<DisplayBackend> backend = makeBackend(choice);
    // The move below empties the unique_ptr, so the plain pointer is taken beforehand for the
    // answer and the message.
    DisplayBackend* installed = backend.get();
    if (installDisplayBackend(std::move(backend)))
        return installed;
    if (choice == BackendChoice::X11) {
        const char* name = std::getenv("DISPLAY");
        // quoted reads its argument without a null check, so an unset DISPLAY needs the other
        // message.
        if (isSet(name))
            std::fprintf(
                stderr,
                "Cannot open the X display %s (ORVO_DISPLAY_BACKEND=headless runs without a screen).\n",
                quoted(name).c_str());
        else
            std::fputs(
                "Cannot open an X display: DISPLAY is not set (ORVO_DISPLAY_BACKEND=headless runs without "
                "a screen).\n",
                stderr);
    } else {
        std::fprintf(stderr, "Display back-end \"%s\" could not start.\n", installed->name());
    }
    installDisplayBackend(nullptr);
    return nullptr;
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
    // Not null even when the start failed: a caller cannot tell from this pointer that devices are
    // available.
    return installed;
}

} // namespace usb

namespace {

// The line that says where the running copy `copy` shows.
std::string handOverLine(const appkit::RunningCopy& copy)
{
    const std::string pid = "(pid " + std::to_string(copy.pid) + ")";
    switch (copy.shows) {
    case appkit::RunningCopy::Shows::WithoutScreen:
        return "Another copy of this program runs without a screen " + pid + ": this one ends.\n";
    case appkit::RunningCopy::Shows::OnDisplay:
        return "Another copy of this program runs on display " + copy.display + " " + pid +
               ": this one ends.\n";
    // The pid comes from the lock file's name, so it can be given even when the file's record says
    // nothing usable.
    case appkit::RunningCopy::Shows::Unknown:
        break;
    }
    return "Another copy of this program runs " + pid + ": this one ends.\n";
}

std::string mainBundleIdentifier()
{
    CFBundleRef bundle = CFBundleGetMainBundle();
    CFStringRef identifier = bundle ? CFBundleGetIdentifier(bundle) : nullptr;
    char text[256];
    // An identifier that does not fit in 256 bytes with its terminator counts as missing. The
    // empty answer is refused as a lock name, so the program then starts without registering.
    if (!identifier || !CFStringGetCString(identifier, text, sizeof text, kCFStringEncodingUTF8))
        return {};
    return text;
}

} // namespace

bool handOverToRunningCopy()
{
    // Looking for others and registering happen under one lock, so two copies starting together
    // cannot both find nobody. An empty list can also mean that the lock could not be had; the
    // program then starts all the same.
    const std::vector<appkit::RunningCopy> others = appkit::registerUnlessAnotherRuns(mainBundleIdentifier());
    if (others.empty())
        return false;
    display::DisplayBackend* backend = display::installedDisplayBackend();
    // The list is in ascending pid order, so with copies 977 and 4120 the line names 977.
    if (!backend || !backend->activateRunningCopy())
        std::fputs(handOverLine(others.front()).c_str(), stderr);
    return true;
}

} // namespace orvo::platform
