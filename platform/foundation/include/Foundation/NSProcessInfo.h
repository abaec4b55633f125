#pragma once
// NSProcessInfo: facts about the running process and the system it runs on. So far the
// operating system's version (here the running kernel's release), the process's identifier and
// its name. Any thread.
#include <Foundation/NSObjCRuntime.h>
#include <Foundation/NSString.h>
#include <objc/NSObject.h>
#include <objc/message.h>

#include <string>

struct NSOperatingSystemVersion {
    NSInteger majorVersion;
    NSInteger minorVersion;
    NSInteger patchVersion;
};

// Named, so that a send expecting another struct is caught by the signature check.
template <> struct objc::TypeEncoding<NSOperatingSystemVersion> {
    static std::string get() { return "{NSOperatingSystemVersion=qqq}"; }
};

struct NSProcessInfo : NSObject {
    static Class objcClass();

    // The shared object, made on first use and never freed.
    static NSProcessInfo* processInfo()
    {
        return msg<NSProcessInfo*>(objcClass(), OBJC_SELECTOR("processInfo"));
    }

    // The running kernel's version: the leading numbers of uname's release ("6.1.0-18-amd64" is
    // 6.1.0); parts that are missing are 0.
    NSOperatingSystemVersion operatingSystemVersion()
    {
        return msg<NSOperatingSystemVersion>(this, OBJC_SELECTOR("operatingSystemVersion"));
    }
    int processIdentifier() { return msg<int>(this, OBJC_SELECTOR("processIdentifier")); }
    // The program's name, as it was started (the last part of its path). Not owned by the caller.
    NSString* processName() { return msg<NSString*>(this, OBJC_SELECTOR("processName")); }
};
