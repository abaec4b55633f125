#pragma once
// The computer's name, as the system's sharing settings show it: here the host name.
#include <CoreFoundation/CFString.h>

// The name (create rule), or NULL when the host has no name that is UTF-8.
CFStringRef CSCopyMachineName();
