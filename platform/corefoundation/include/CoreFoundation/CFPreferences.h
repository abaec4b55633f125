#pragma once
// Core Foundation preferences: the values of a domain (an application id such as
// "com.orvo.ControlPanel"), one XML property-list file per domain and scope.
//
// Two scopes are kept:
// - the current user on any host (the application-value calls): <user folder>/<domain>.plist;
// - any user on the current host: <all-users folder>/<domain>.plist.
// The folders are those of <OrvoPlatform/PreferencesFolders.h>, looked up at each call. Other
// combinations of user and host are not kept: reads find nothing, writes are dropped and
// synchronising fails. So does a domain that is empty, holds "/" or is "." or "..".
//
// Values are cached per file. A read fills the cache from the file on first use; a write changes
// the cache and is kept as a pending change until CFPreferencesSynchronize writes it. Synchronising
// reads the file again, applies the pending changes to what it read, and, only when there are
// pending changes, writes the result to a temporary file in the same folder (mode 0600) that is
// renamed over the old one; the user folder is made (mode 0700) when it is missing. A file that
// cannot be read, is not a property list or holds no dictionary reads as empty; a read never
// writes, so such a file stays as it is until a value is written. Thread-safe.
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFString.h>

extern const CFStringRef kCFPreferencesCurrentApplication; // the main bundle's identifier
extern const CFStringRef kCFPreferencesCurrentUser;
extern const CFStringRef kCFPreferencesAnyUser;
extern const CFStringRef kCFPreferencesCurrentHost;
extern const CFStringRef kCFPreferencesAnyHost;

// The current user's value of `key` (create rule), or NULL.
CFPropertyListRef CFPreferencesCopyAppValue(CFStringRef key, CFStringRef applicationID);
// Sets the current user's value of `key`; NULL removes it. A value that a property list cannot
// hold is dropped.
void CFPreferencesSetAppValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID);
// CFPreferencesSynchronize for the current user on any host.
Boolean CFPreferencesAppSynchronize(CFStringRef applicationID);

// The same in a scope named by user and host.
CFPropertyListRef CFPreferencesCopyValue(CFStringRef key, CFStringRef applicationID, CFStringRef userName,
                                         CFStringRef hostName);
void CFPreferencesSetValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID,
                           CFStringRef userName, CFStringRef hostName);
// Writes the pending changes of the scope (see above) and reloads its values from the file. False
// for a scope that is not kept, or when the pending changes could not be written; they then stay
// pending.
Boolean CFPreferencesSynchronize(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName);
