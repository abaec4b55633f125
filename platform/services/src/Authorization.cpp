#include <Security/Authorization.h>

OSStatus AuthorizationCreate(const AuthorizationRights*, const AuthorizationEnvironment*, AuthorizationFlags,
                             AuthorizationRef* authorization)
{
    if (authorization)
        *authorization = nullptr;
    return errAuthorizationDenied;
}

OSStatus AuthorizationFree(AuthorizationRef, AuthorizationFlags)
{
    return errAuthorizationInvalidRef;
}

OSStatus AuthorizationExecuteWithPrivileges(AuthorizationRef, const char*, AuthorizationFlags, char* const*,
                                            FILE** communicationsPipe)
{
    if (communicationsPipe)
        *communicationsPipe = nullptr;
    return errAuthorizationInvalidRef;
}
