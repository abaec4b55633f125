// The control panel's process entry: picks the back-ends, asks a running copy to come forward,
// installs the application delegate and runs the application. SIGTERM, SIGINT and SIGHUP (the
// session's end) ask to terminate as a quit from the menu would, so the interface is disconnected
// and the preferences written; the display back-end does the same when the X server goes away.
// Started from the login item (its hide-on-launch argument), the delegate hides the application
// once it has launched, as the desktop's launcher hides such an item.
//
// --demo (ours) runs on the simulated USB bus with a simulated interface plugged in at start-up;
// its flash memory is kept in $XDG_STATE_HOME/orvo-kessa-control-panel/flash (by default under
// ~/.local/state), written each time the interface stores it and at exit, so a stored start-up
// configuration survives a restart or a crash. A flash that cannot be written is said on standard
// error.
#include "ControlPanelAppDelegate.h"
#include "ControlPanelAppModule.h"

#include <AppKit/NSApplication.h>
#include <AudioClient/DeviceIds.h>
#include <CoreServices/LSSharedFileList.h>
#include <OrvoPlatform/BackendChoice.h>
#include <OrvoPlatform/SimBus.h>
#include <OrvoPlatform/SimKessa.h>
#include <dispatch/queue.h>
#include <objc/runtime.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

ControlPanelAppModule theModule;

namespace {

int s_signalPipe[2] = {-1, -1};

// Only writes a byte: everything else happens on the main queue.
void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_signalPipe[1], &byte, 1);
}

// A thread waits for the signal byte and asks the main thread to terminate.
void watchTerminationSignals()
{
    if (::pipe(s_signalPipe) != 0)
        return;
    std::thread([] {
        char byte = 0;
        while (::read(s_signalPipe[0], &byte, 1) == 1)
            dispatch_async(dispatch_get_main_queue(), [] { NSApp->terminate(nil); });
    }).detach();
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

std::string demoFlashPath()
{
    std::filesystem::path state;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/')
        state = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        state = std::filesystem::path(home) / ".local" / "state";
    else
        return {};
    return (state / "orvo-kessa-control-panel" / "flash").string();
}

} // namespace

int main(int argc, char** argv)
{
    bool demo = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--demo") == 0)
            demo = true;
    if (demo)
        ::setenv("ORVO_USB_BACKEND", "sim", 1);

    orvo::platform::installBackendsFromEnvironment();
    orvo::platform::activateRunningCopy();

    std::shared_ptr<orvo::platform::usb::SimKessa> kessa;
    const std::string flashPath = demo ? demoFlashPath() : std::string();
    if (demo) {
        if (auto* bus = dynamic_cast<orvo::platform::usb::SimBus*>(orvo::platform::usb::installedBackend())) {
            bus->setTransferLogging(false);
            orvo::platform::usb::SimKessaConfig config;
            config.vendorId = AudioClient::interfaceVendorId();
            config.flashFile = flashPath;
            kessa = std::make_shared<orvo::platform::usb::SimKessa>(
                config, flashPath.empty() ? orvo::platform::usb::KessaSettings{}
                                          : orvo::platform::usb::loadKessaFlashFile(flashPath));
            bus->plug(kessa);
        }
    }

    watchTerminationSignals();
    void* pool = objc_autoreleasePoolPush();
    id delegate = ControlPanelAppDelegate::install(OrvoLaunchedHidden(argc, argv));
    NSApp->run();
    NSApp->setDelegate(nil);
    objc_release(delegate);
    objc_autoreleasePoolPop(pool);

    if (kessa)
        kessa->saveFlashFile();
    return 0;
}
