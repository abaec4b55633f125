#pragma once
// Lib: starts and stops the core library's process-wide services, in a fixed order.
//
// init stores the application's signature and name, then starts thread-local storage, system
// information, the critical-section pool, the file-type registry, the device notifications (when
// s_bInitializeDeviceNotifications is set), the volume list and the authorisation. When a step
// fails or throws, init runs deInit, which stops every service whether or not it started, and
// answers false; init may then be called again. A second init while started is a failed
// assertion, which ends the process. Main thread, before other threads of the libraries exist and
// after they have ended.
#include <Vosk/FileTypeMacMagic.h>

namespace Orvo::Vosk {

class Lib {
public:
    // Starts the services; true when all started. `name` null keeps the application name.
    static bool init(FileTypeMacMagic signature, const char* name);
    // Stops the services in reverse order (the preferences first), clears the trace-group filter
    // and marks the library stopped.
    static void deInit();
    // Chooses the interface language (GetTextLoader::initLocale): before the first use of a text
    // domain, so that both catalogues are loaded for it.
    static void initLocale(const char* code);

    static bool s_bInitialized;
    static bool s_bInitializeDeviceNotifications; // true; nothing in this program changes it
};

} // namespace Orvo::Vosk
