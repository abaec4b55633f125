#pragma once
// NSObject, the root class of the runtime, and its typed C++ wrapper.
//
// A wrapper struct is the typed view of an object of its class: it derives from the wrapper of
// the superclass (NSObject at the root), declares no virtual functions, and each of its member
// functions sends the message of the same name through msg, so that a method that a run-time
// subclass adds or overrides is the one reached. `static objcClass()` answers the runtime class
// and `static alloc()` sends +alloc to it; every wrapper declares both for its own class.
// Names that are C++ keywords get a prefix: -class is getClass(). Calling a member through a
// null pointer is undefined in C++ (UBSan reports it): where the receiver may be nil, use msg.
//
// Messages of NSObject: +alloc, +new, +class, +instancesRespondToSelector:, +conformsToProtocol:,
// -init, -retain, -release, -autorelease, -retainCount, -dealloc, -class, -isKindOfClass:,
// -respondsToSelector:, -conformsToProtocol:, -performSelector: (with zero, one or two objects;
// debug builds check that the performed method takes objects only, no more than are passed, and
// answers no struct),
// -isEqual: (identity), -hash (the address). Further methods (the delayed and main-thread
// performSelector variants of Foundation) are added to the class with class_addMethod.
#include <objc/message.h>

struct NSObject : objc_object {
    static Class objcClass()
    {
        static const Class s_class = objc_getClass("NSObject");
        return s_class;
    }
    static NSObject* alloc() { return msg<NSObject*>(objcClass(), OBJC_SELECTOR("alloc")); }

    NSObject* init() { return msg<NSObject*>(this, OBJC_SELECTOR("init")); }
    NSObject* retain() { return msg<NSObject*>(this, OBJC_SELECTOR("retain")); }
    void release() { msg<void>(this, OBJC_SELECTOR("release")); }
    NSObject* autorelease() { return msg<NSObject*>(this, OBJC_SELECTOR("autorelease")); }
    NSUInteger retainCount() { return msg<NSUInteger>(this, OBJC_SELECTOR("retainCount")); }

    Class getClass() { return msg<Class>(this, OBJC_SELECTOR("class")); }
    BOOL isKindOfClass(Class cls) { return msg<BOOL>(this, OBJC_SELECTOR("isKindOfClass:"), cls); }
    BOOL respondsToSelector(SEL op) { return msg<BOOL>(this, OBJC_SELECTOR("respondsToSelector:"), op); }
    BOOL conformsToProtocol(Protocol* proto)
    {
        return msg<BOOL>(this, OBJC_SELECTOR("conformsToProtocol:"), proto);
    }

    id performSelector(SEL op) { return msg<id>(this, OBJC_SELECTOR("performSelector:"), op); }
    id performSelector(SEL op, id object)
    {
        return msg<id>(this, OBJC_SELECTOR("performSelector:withObject:"), op, object);
    }
    id performSelector(SEL op, id object1, id object2)
    {
        return msg<id>(this, OBJC_SELECTOR("performSelector:withObject:withObject:"), op, object1, object2);
    }

    BOOL isEqual(id other) { return msg<BOOL>(this, OBJC_SELECTOR("isEqual:"), other); }
    NSUInteger hash() { return msg<NSUInteger>(this, OBJC_SELECTOR("hash")); }
};

namespace objc {

// The typed form of performSelector:withObject:withObject: for a method that answers BOOL, as a
// menu sends its item's action or validation: a typed send, so the result is read as a BOOL and
// debug builds check the method's signature. A nil target answers NO.
inline BOOL performSelectorReturningBOOL(id target, SEL op, id object1, id object2)
{
    return msg<BOOL>(target, op, object1, object2);
}

} // namespace objc
