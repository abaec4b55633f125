#pragma once
// The library's thread-local-storage key, with which code built on the library can mark threads.
// Not guarded: init and deInit run on one thread, during start-up and shut-down.
#include <pthread.h>

namespace Orvo::Vosk {

class TLS {
public:
    // Creates the key unless initialised already; a failed creation leaves key 0.
    static void init();
    // Deletes the key, if any, and clears the initialised flag.
    static void deInit();

    static pthread_key_t m_aThreadFlagKey; // 0: no key
    static bool m_bIsInit;
};

} // namespace Orvo::Vosk
