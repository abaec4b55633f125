#pragma once
// Security's authorisation services. Rights are never granted: the program has no way to ask for
// an administrator's credentials and does not take the paths that need them, so every request is
// refused as if the user had declined. No authorisation reference is ever made.
#include <CoreFoundation/CFBase.h>

#include <cstddef>
#include <cstdio>

using AuthorizationRef = const struct AuthorizationOpaqueRef*;
using AuthorizationString = const char*;

using AuthorizationFlags = UInt32;
enum : AuthorizationFlags {
    kAuthorizationFlagDefaults = 0,
    kAuthorizationFlagInteractionAllowed = 1U << 0,
    kAuthorizationFlagExtendRights = 1U << 1,
    kAuthorizationFlagPartialRights = 1U << 2,
    kAuthorizationFlagDestroyRights = 1U << 3,
    kAuthorizationFlagPreAuthorize = 1U << 4,
};

struct AuthorizationItem {
    AuthorizationString name;
    size_t valueLength;
    void* value;
    UInt32 flags;
};
struct AuthorizationItemSet {
    UInt32 count;
    AuthorizationItem* items;
};
using AuthorizationRights = AuthorizationItemSet;
using AuthorizationEnvironment = AuthorizationItemSet;

#define kAuthorizationRightExecute "system.privilege.admin"

enum : OSStatus {
    errAuthorizationSuccess = 0,
    errAuthorizationInvalidRef = -60002,
    errAuthorizationDenied = -60005,
};

// errAuthorizationDenied; `authorization` (if not NULL) is set to NULL.
OSStatus AuthorizationCreate(const AuthorizationRights* rights, const AuthorizationEnvironment* environment,
                             AuthorizationFlags flags, AuthorizationRef* authorization);
// errAuthorizationInvalidRef, since there is no reference to free.
OSStatus AuthorizationFree(AuthorizationRef authorization, AuthorizationFlags flags);
// Runs nothing: errAuthorizationInvalidRef; `communicationsPipe` (if not NULL) is set to NULL.
OSStatus AuthorizationExecuteWithPrivileges(AuthorizationRef authorization, const char* pathToTool,
                                            AuthorizationFlags options, char* const* arguments,
                                            FILE** communicationsPipe);
