// NSRunningApplication over the per-user lock files of the running applications.
#include <AppKit/NSRunningApplication.h>
#include <Foundation/FoundationSupport.h>
#include <Foundation/NSBundle.h>

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFString.h>
#include <objc/builtin.h>

#include <unistd.h>

#include <vector>

#include "OrvoPlatform/RunningApplications.h"

namespace {

using orvo::platform::foundation::Strong;

// Describes running applications by process id and bundle identifier. A lookup by identifier asks
// for the matching process ids and makes a new object for each, while the current application is a
// single object built on first use. Both go through make, which returns an object the caller owns.
struct NSRunningApplicationState {
    pid_t pid = 0;
    Strong<NSString> bundleIdentifier;
};

NSRunningApplicationState& state(NSRunningApplication* self)
{
    return objc::stateOf<NSRunningApplicationState>(self);
}

// Nil becomes an empty string, because a std::string must not be built from a null pointer.
std::string utf8Of(NSString* text)
{
    const char* utf8 = text ? text->UTF8String() : nullptr;
    return utf8 ? utf8 : "";
}

NSRunningApplication* make(Class cls, pid_t pid, NSString* identifier)
{
    auto* app = msg<NSRunningApplication*>(msg<id>(cls, OBJC_SELECTOR("alloc")), OBJC_SELECTOR("init"));
    state(app).pid = pid;
    // The object keeps its own copy, so later changes to a mutable argument don't reach it; adopt
    // takes over the reference that the copy was created with.
    state(app).bundleIdentifier.adopt(
        identifier ? (NSString*)CFStringCreateCopy(kCFAllocatorDefault, (CFStringRef)identifier) : nullptr);
    return app;
}

NSString* ownIdentifier()
{
    NSBundle* main = NSBundle::mainBundle();
    return main ? main->bundleIdentifier() : nil;
}

NSArray* runningApplications(Class cls, SEL, NSString* identifier)
{
    std::vector<const void*> apps;
    // A nil identifier gives an empty array, not nil.
    if (identifier) {
        for (pid_t pid : orvo::platform::appkit::runningProcessesWithBundleIdentifier(
                 utf8Of(identifier), utf8Of(ownIdentifier())))
            apps.push_back(make(cls, pid, identifier));
    }
    CFArrayRef array = CFArrayCreate(kCFAllocatorDefault, apps.data(), static_cast<CFIndex>(apps.size()),
                                     &kCFTypeArrayCallBacks);
    // The array has retained each object, so the references from make are given up here. Before
    // CFArrayCreate this would free the objects while the vector still points to them.
    for (const void* app : apps)
        objc_release(static_cast<id>(const_cast<void*>(app)));
    return (NSArray*)CFAutorelease(array);
}

NSRunningApplication* currentApplication(Class cls, SEL)
{
    // Keeps the reference from make for the life of the process, so callers get the same pointer
    // each time and need not retain it.
    static NSRunningApplication* s_current = make(cls, getpid(), ownIdentifier());
    return s_current;
}

pid_t processIdentifier(NSRunningApplication* self, SEL)
{
    return state(self).pid;
}

NSString* bundleIdentifier(NSRunningApplication* self, SEL)
{
    return state(self).bundleIdentifier;
}

} // namespace

OBJC_BUILTIN_CLASS(NSRunningApplication, NSObject, NSRunningApplicationState)
{
    objc::addClassMethod(cls, sel("runningApplicationsWithBundleIdentifier:"), &runningApplications);
    objc::addClassMethod(cls, sel("currentApplication"), &currentApplication);
    objc::addMethod(cls, sel("processIdentifier"), &processIdentifier);
    objc::addMethod(cls, sel("bundleIdentifier"), &bundleIdentifier);
}
