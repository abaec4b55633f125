// The control panel's process entry: picks the display, hands a second start over to the running
// copy (which comes forward, or where it cannot be seen from here a line says where it shows),
// picks the USB back-end, installs the application delegate and runs the application. Once it
// runs, SIGTERM, SIGINT and SIGHUP (the session's end) ask to terminate as a quit from the menu
// would, so the interface is disconnected and the preferences written, however many come and
// however close together, and the display back-end does the same when the X server goes away;
// while it starts, those signals end it at once (ProgramSignals.h).
// Started from the login item (its hide-on-launch argument), the application is hidden once it
// has launched, as the desktop's launcher hides such an item.
//
// --demo (ours) runs on the simulated USB bus with a simulated interface plugged in at start-up;
// its flash memory is kept in $XDG_STATE_HOME/orvo-kessa-control-panel/flash (by default under
// ~/.local/state), written each time the interface stores it and at exit, so a stored start-up
// configuration survives a restart or a crash. A flash that cannot be written is said on standard
// error; a flash file that is there but cannot be read (no regular file) is said, left as it is and
// not written; a damaged one is said and kept aside (flash.bak, else the first free flash.bak.N)
// before anything is written over it. SIGUSR1 unplugs the simulated interface, and the next one
// plugs it in again with its flash memory kept.
#include "ControlPanelAppModule.h"
#include "OrvoCocoaAppDelegate.h"
#include "ProgramSignals.h"

#include <AppKit/NSApplication.h>
#include <AudioClient/DeviceIds.h>
#include <CoreServices/LSSharedFileList.h>
#include <Foundation/NSThread.h>
#include <Mirra/CLI.h>
#include <OrvoPlatform/AtomicFile.h>
#include <OrvoPlatform/BackendChoice.h>
#include <OrvoPlatform/SimBus.h>
#include <OrvoPlatform/SimKessa.h>
#include <Vosk/CurrentDSOHandle.h>
#include <dispatch/queue.h>
#include <objc/runtime.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

ControlPanelAppModule theModule;

namespace {

// The command line as the framework keeps it: every argument with its zero byte, one after the
// other, and a pointer to each copy.
std::vector<char> s_collCmdlBuffer;
std::vector<char*> s_collCmdlArgs;

// The demo's simulated interface and its state; touched on the main queue only.
struct DemoInterface {
    orvo::platform::usb::SimBus* bus = nullptr;
    std::shared_ptr<orvo::platform::usb::SimKessa> kessa;
    orvo::platform::usb::DeviceId id = 0;
};
DemoInterface s_demo;

// Unplugs the demo's interface when it is plugged in, else plugs the same one (and so its flash
// memory) in again.
void toggleDemoInterface()
{
    if (!s_demo.bus || !s_demo.kessa)
        return;
    if (s_demo.id != 0 && s_demo.bus->unplug(s_demo.id))
        s_demo.id = 0;
    else
        s_demo.id = s_demo.bus->plug(s_demo.kessa);
}

void terminateApplication()
{
    NSApp->terminate(nil);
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
    startSignalWatch(&terminateApplication, &toggleDemoInterface);
    bool demo = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--demo") == 0)
            demo = true;
    if (demo)
        ::setenv("ORVO_USB_BACKEND", "sim", 1);

    // A display that cannot be opened ends the program before it takes its single-instance lock,
    // so a later start on a working display is not sent to a copy nobody can see.
    if (!orvo::platform::display::installBackendFromEnvironment())
        return 1;
    // A copy that hands over to the running one touches nothing: no device, no flash, no
    // preferences, so it cannot write over what the running copy stores meanwhile.
    if (orvo::platform::handOverToRunningCopy())
        return 0;
    orvo::platform::usb::installBackendFromEnvironment();

    std::shared_ptr<orvo::platform::usb::SimKessa> kessa;
    const std::string flashPath = demo ? demoFlashPath() : std::string();
    if (demo) {
        if (auto* bus = dynamic_cast<orvo::platform::usb::SimBus*>(orvo::platform::usb::installedBackend())) {
            bus->setTransferLogging(false);
            std::string unreadable;
            bool malformed = false;
            const orvo::platform::usb::KessaSettings flash =
                flashPath.empty()
                    ? orvo::platform::usb::KessaSettings{}
                    : orvo::platform::usb::loadKessaFlashFile(flashPath, &unreadable, &malformed);
            orvo::platform::usb::SimKessaConfig config;
            config.vendorId = AudioClient::interfaceVendorId();
            // A flash file that is there but cannot be read is never replaced: the flash is not kept.
            // A damaged one is kept aside before the interface can store over it.
            bool kept = unreadable.empty();
            if (!kept) {
                std::fprintf(
                    stderr,
                    "Demo: the interface's flash memory file %s cannot be read (%s): it is left as it "
                    "is, and the flash memory is not kept.\n",
                    flashPath.c_str(), unreadable.c_str());
            } else if (malformed) {
                std::string error;
                const std::string aside = orvo::platform::keepFileAside(flashPath, error);
                kept = !aside.empty();
                if (kept)
                    std::fprintf(stderr,
                                 "Demo: the interface's flash memory file %s is damaged: it is kept as %s, "
                                 "and the interface starts with its factory settings.\n",
                                 flashPath.c_str(), aside.c_str());
                else
                    std::fprintf(stderr,
                                 "Demo: the interface's flash memory file %s is damaged and cannot be kept "
                                 "aside (%s): it is left as it is, and the flash memory is not kept.\n",
                                 flashPath.c_str(), error.c_str());
            }
            if (kept)
                config.flashFile = flashPath;
            // Firmware 1.19: the About overlay shows the release number's low byte, 19.
            config.releaseNumber = 0x0113;
            kessa = std::make_shared<orvo::platform::usb::SimKessa>(config, flash);
            s_demo = {bus, kessa, bus->plug(kessa)};
        }
    }

    void* pool = objc_autoreleasePoolPush();
    // Never released: the shared application keeps it as its delegate until the process ends.
    OrvoCocoaAppDelegate::alloc()->init();

    s_collCmdlArgs.resize(static_cast<size_t>(argc));
    Orvo::Mirra::CLI::setCommandLineArguments(argc, argv);
    size_t length = static_cast<size_t>(argc);
    for (int i = 0; i < argc; ++i)
        length += std::strlen(argv[i]);
    s_collCmdlBuffer.resize(length);
    char* copy = s_collCmdlBuffer.data();
    for (int i = 0; i < argc; ++i) {
        const size_t size = std::strlen(argv[i]) + 1;
        std::memcpy(copy, argv[i], size);
        s_collCmdlArgs[static_cast<size_t>(i)] = copy;
        copy += size;
    }
    Orvo::Mirra::CLI::setCommandLineArguments(argc, s_collCmdlArgs.data());

    if (OrvoLaunchedHidden(argc, argv))
        OrvoHideApplicationOnceLaunched();

    // Start-up (skin, style sheets, fonts, the first layout) leaves much of the heap free; once the
    // application has launched, the first pass of the main queue hands those pages back.
    dispatch_async(dispatch_get_main_queue(), [] { ::malloc_trim(0); });

    NSApplication* app = NSApplication::sharedApplication();
    const bool ran = app->respondsToSelector(sel("run"));
    if (ran)
        NSThreadPerformAdditions::performSelectorOnMainThread(app, sel("run"), nil, YES);
    Orvo::Vosk::releaseCurrentDSOHandle();
    objc_autoreleasePoolPop(pool);

    if (kessa)
        kessa->saveFlashFile();
    return ran ? 0 : -1;
}
