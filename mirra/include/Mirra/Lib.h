#pragma once
// Lib: starts and stops the framework's process-wide services: the key-code tables, the menus'
// and the input state's start flags, the standard cursors and the main-thread notification
// dispatcher. init undoes its own steps and answers false when the last one fails; deInit stops
// everything whether or not init ran. Main thread.
namespace Orvo::Mirra {

class Lib {
public:
    static bool init();
    static void deInit();

    static bool s_bInitialized;
};

} // namespace Orvo::Mirra
