#include "Vosk/Authentication.h"

#include "Vosk/CriticalSection.h"

#include <unistd.h>

namespace Orvo::Vosk {

AuthorizationRef Authentication::s_pInterface = nullptr;
bool Authentication::s_bInited = false;
bool Authentication::s_bProcessElevated = false;

namespace DETAIL {
CriticalSection* s_critSection = nullptr;
} // namespace DETAIL

bool Authentication::init()
{
    s_bProcessElevated = geteuid() == 0 && getuid() == 0;
    if (s_bInited)
        return false;
    s_bInited = true;
    if (!DETAIL::s_critSection)
        DETAIL::s_critSection = CriticalSection::create();
    return true;
}

void Authentication::deInit()
{
    if (!s_bInited)
        return;
    if (s_pInterface) {
        AuthorizationFree(s_pInterface, kAuthorizationFlagDestroyRights);
        s_pInterface = nullptr;
    }
    // Cleared with the objects, so that the next init makes new ones instead of using freed ones.
    CriticalSection::destroy(DETAIL::s_critSection);
    DETAIL::s_critSection = nullptr;
    s_bInited = false;
}

AuthorizationRef Authentication::getAuthenticationInterface()
{
    if (!DETAIL::s_critSection)
        return nullptr;
    DETAIL::s_critSection->enter();
    if (s_pInterface)
        return s_pInterface;
    AuthorizationItem right = {kAuthorizationRightExecute, 0, nullptr, 0};
    AuthorizationRights rights = {1, &right};
    AuthorizationRef authorization = nullptr;
    if (AuthorizationCreate(&rights, nullptr,
                            kAuthorizationFlagInteractionAllowed | kAuthorizationFlagExtendRights,
                            &authorization) != errAuthorizationSuccess)
        return nullptr;
    s_pInterface = authorization;
    return s_pInterface;
}

void Authentication::leavePrivilegedCall()
{
    if (DETAIL::s_critSection && DETAIL::s_critSection->isOwnedByCurrentThread())
        DETAIL::s_critSection->leave();
}

} // namespace Orvo::Vosk
