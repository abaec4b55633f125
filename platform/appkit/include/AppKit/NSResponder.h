#pragma once
// NSResponder: the base of the objects that take part in event handling (views, windows, the
// application). So far it adds nothing to NSObject.
#include <objc/NSObject.h>

struct NSResponder : NSObject {
    static Class objcClass();
    static NSResponder* alloc() { return msg<NSResponder*>(objcClass(), OBJC_SELECTOR("alloc")); }
};
