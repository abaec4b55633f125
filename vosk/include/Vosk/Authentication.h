#pragma once
// Authentication: the administrator authorisation that the all-users preferences path runs the
// defaults tool with, and the privileged-call lock that serialises those runs.
//
// The authorisation is asked for on first use (the system asks the user for an administrator's
// credentials) and kept until deInit. getAuthenticationInterface enters the privileged-call lock;
// the caller leaves it with leavePrivilegedCall once the tool has run, also when no authorisation
// came back.
#include <Security/Authorization.h>

namespace Orvo::Vosk {

class CriticalSection;

class Authentication {
public:
    // Notes whether the process runs as root (both the effective and the real user id 0), on
    // every call. The first call after start or deInit also creates the privileged-call lock
    // (from CriticalSection's pool, which must be prepared) and answers true; later calls false.
    static bool init();
    // Frees the authorisation and destroys the lock; does nothing when not initialised.
    static void deInit();
    // Enters the lock and answers the kept authorisation, asking for one when there is none
    // yet; null when it is refused. Without the lock (before init) null, and nothing is entered.
    static AuthorizationRef getAuthenticationInterface();
    // Leaves the lock when this thread holds it.
    static void leavePrivilegedCall();

    static AuthorizationRef s_pInterface;
    static bool s_bInited;
    static bool s_bProcessElevated;
};

namespace DETAIL {
// The privileged-call lock; null while the library is not initialised.
extern CriticalSection* s_critSection;
} // namespace DETAIL

} // namespace Orvo::Vosk
