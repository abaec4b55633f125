#pragma once
// NSRunningApplication: the user's running applications by bundle identifier. A program counts as
// running from its first look-up of its own main bundle's identifier on (each holds a lock file in
// a per-user runtime folder, OrvoPlatform/RunningApplications.h), so of two copies started together the
// second to look finds the first. Main thread only.
#include <Foundation/NSArray.h>
#include <Foundation/NSString.h>
#include <objc/NSObject.h>
#include <sys/types.h>

struct NSRunningApplication : NSObject {
    static Class objcClass();
    // The running applications with that identifier, this one among them when it is the main
    // bundle's (autoreleased; empty for nil).
    static NSArray* runningApplicationsWithBundleIdentifier(NSString* identifier)
    {
        return msg<NSArray*>(objcClass(), OBJC_SELECTOR("runningApplicationsWithBundleIdentifier:"),
                             identifier);
    }
    static NSRunningApplication* currentApplication()
    {
        return msg<NSRunningApplication*>(objcClass(), OBJC_SELECTOR("currentApplication"));
    }

    pid_t processIdentifier() { return msg<pid_t>(this, OBJC_SELECTOR("processIdentifier")); }
    NSString* bundleIdentifier() { return msg<NSString*>(this, OBJC_SELECTOR("bundleIdentifier")); }
};
