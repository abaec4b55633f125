#pragma once
// NSAutoreleasePool: an object that opens a pool of the calling thread's stack when it is
// initialised and drains it when it is drained or released (objc_autoreleasePoolPush and Pop,
// objc/runtime.h). Pools nest; draining an outer pool drains the pools opened inside it.
//
//   NSAutoreleasePool* pool = NSAutoreleasePool::alloc()->init();
//   ...
//   pool->drain();
#include <objc/NSObject.h>

struct NSAutoreleasePool : NSObject {
    void* _poolToken; // of objc_autoreleasePoolPush; null until init

    static Class objcClass()
    {
        static const Class s_class = objc_getClass("NSAutoreleasePool");
        return s_class;
    }
    static NSAutoreleasePool* alloc() { return msg<NSAutoreleasePool*>(objcClass(), OBJC_SELECTOR("alloc")); }

    NSAutoreleasePool* init() { return msg<NSAutoreleasePool*>(this, OBJC_SELECTOR("init")); }
    void drain() { msg<void>(this, OBJC_SELECTOR("drain")); }
};
