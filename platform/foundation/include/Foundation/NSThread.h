#pragma once
// NSThread, so far the questions about the calling thread, and NSObject's main-thread performing.
//
// A main-thread perform runs from the main run loop in its common modes, so it also runs while a
// modal panel or event tracking holds the loop in their modes. It may be asked for from any
// thread; the receiver and the argument are retained until it ran. With waitUntilDone from the
// main thread it runs at once, inside the call; from another thread the caller blocks until the
// main thread ran it.
#include <Foundation/NSObjCRuntime.h>
#include <objc/NSObject.h>

struct NSThread : NSObject {
    static Class objcClass();

    static BOOL isMainThread() { return msg<BOOL>(objcClass(), OBJC_SELECTOR("isMainThread")); }
    // The calling thread's object; it lives as long as the thread. Not owned by the caller.
    static NSThread* currentThread() { return msg<NSThread*>(objcClass(), OBJC_SELECTOR("currentThread")); }

    // Whether this object is the main thread's.
    BOOL isMain() { return msg<BOOL>(this, OBJC_SELECTOR("isMainThread")); }
};

// NSObject (NSThreadPerformAdditions), as a typed send.
namespace NSThreadPerformAdditions {

void performSelectorOnMainThread(id receiver, SEL op, id object, BOOL waitUntilDone);

} // namespace NSThreadPerformAdditions
