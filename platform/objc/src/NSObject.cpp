// NSObject, the root class, and retain and release.
#include "RuntimeImpl.h"

#include <limits>
#include <string>

namespace {

BOOL inClassChain(Class cls, Class wanted)
{
    for (Class c = cls; c; c = class_getSuperclass(c))
        if (c == wanted)
            return YES;
    return NO;
}

BOOL chainConformsTo(Class cls, Protocol* proto)
{
    for (Class c = cls; c; c = class_getSuperclass(c))
        if (class_conformsToProtocol(c, proto))
            return YES;
    return NO;
}

#ifndef NDEBUG
// Whether a method may be performed with `objects` object arguments: it takes objects only, no
// more of them than are passed (as on the platform, the rest are ignored), and answers no struct.
// Only debug builds check.
bool performable(Method m, size_t objects)
{
    std::string call = "v@:";
    for (size_t taken = 0;; ++taken, call += '@') {
        if (objc::encodingsMatch(m->types, call.c_str()))
            return true;
        if (taken == objects)
            return false;
    }
}
#endif

// The untyped sends of performSelector:, as on the platform: the method is called as one that
// answers an object. Debug builds check the method with performable.
template <class... A> id perform(id self, SEL op, A... args)
{
    Method m = objc::detail::methodForSend(object_getClass(self), op, self);
#ifndef NDEBUG
    if (m->types[0] && !performable(m, sizeof...(A)))
        objc::detail::checkSend(self, m, objc::detail::sendEncoding<void, A...>()); // reports and aborts
#endif
    return reinterpret_cast<id (*)(id, SEL, A...)>(m->imp)(self, op, args...);
}

// Instance methods.
id initImp(id self, SEL)
{
    return self;
}
id retainImp(id self, SEL)
{
    return objc_retain(self);
}
void releaseImp(id self, SEL)
{
    objc_release(self);
}
id autoreleaseImp(id self, SEL)
{
    return objc_autorelease(self);
}
NSUInteger retainCountImp(id self, SEL)
{
    uint32_t rc = self->_rc.load(std::memory_order_relaxed);
    return rc == OBJC_RC_IMMORTAL ? std::numeric_limits<NSUInteger>::max() : NSUInteger(rc) + 1;
}
void deallocImp(id self, SEL)
{
    object_dispose(self);
}
Class classImp(id self, SEL)
{
    return object_getClass(self);
}
BOOL isKindOfClassImp(id self, SEL, Class cls)
{
    return inClassChain(object_getClass(self), cls);
}
BOOL respondsToSelectorImp(id self, SEL, SEL op)
{
    return class_respondsToSelector(object_getClass(self), op);
}
BOOL conformsToProtocolImp(id self, SEL, Protocol* proto)
{
    return chainConformsTo(object_getClass(self), proto);
}
id performSelectorImp(id self, SEL, SEL op)
{
    return perform(self, op);
}
id performSelectorWithObjectImp(id self, SEL, SEL op, id object)
{
    return perform(self, op, object);
}
id performSelectorWithObjectsImp(id self, SEL, SEL op, id object1, id object2)
{
    return perform(self, op, object1, object2);
}
BOOL isEqualImp(id self, SEL, id other)
{
    return self == other ? YES : NO;
}
NSUInteger hashImp(id self, SEL)
{
    return reinterpret_cast<NSUInteger>(self);
}

// Class methods.
id allocImp(Class self, SEL)
{
    return class_createInstance(self, 0);
}
id newImp(Class self, SEL)
{
    return msg<id>(msg<id>(self, OBJC_SELECTOR("alloc")), OBJC_SELECTOR("init"));
}
Class classClassImp(Class self, SEL)
{
    return self;
}
BOOL instancesRespondToSelectorImp(Class self, SEL, SEL op)
{
    return class_respondsToSelector(self, op);
}
BOOL classConformsToProtocolImp(Class self, SEL, Protocol* proto)
{
    return chainConformsTo(self, proto);
}

} // namespace

void orvo::platform::runtime::registerNSObject()
{
    Class cls = objc_registerFixedLayoutClass("NSObject", Nil, sizeof(objc_object), sizeof(objc_object));
    objc::addMethod(cls, sel("init"), &initImp);
    objc::addMethod(cls, sel("retain"), &retainImp);
    objc::addMethod(cls, sel("release"), &releaseImp);
    objc::addMethod(cls, sel("autorelease"), &autoreleaseImp);
    objc::addMethod(cls, sel("retainCount"), &retainCountImp);
    objc::addMethod(cls, sel("dealloc"), &deallocImp);
    objc::addMethod(cls, sel("class"), &classImp);
    objc::addMethod(cls, sel("isKindOfClass:"), &isKindOfClassImp);
    objc::addMethod(cls, sel("respondsToSelector:"), &respondsToSelectorImp);
    objc::addMethod(cls, sel("conformsToProtocol:"), &conformsToProtocolImp);
    objc::addMethod(cls, sel("performSelector:"), &performSelectorImp);
    objc::addMethod(cls, sel("performSelector:withObject:"), &performSelectorWithObjectImp);
    objc::addMethod(cls, sel("performSelector:withObject:withObject:"), &performSelectorWithObjectsImp);
    objc::addMethod(cls, sel("isEqual:"), &isEqualImp);
    objc::addMethod(cls, sel("hash"), &hashImp);

    objc::addClassMethod(cls, sel("alloc"), &allocImp);
    objc::addClassMethod(cls, sel("new"), &newImp);
    objc::addClassMethod(cls, sel("class"), &classClassImp);
    objc::addClassMethod(cls, sel("instancesRespondToSelector:"), &instancesRespondToSelectorImp);
    objc::addClassMethod(cls, sel("conformsToProtocol:"), &classConformsToProtocolImp);

    // Protocol objects are instances of "Protocol"; NSObject adopts the protocol "NSObject".
    Runtime::get().protocolClass = objc_registerFixedLayoutClass(
        "Protocol", cls, sizeof(Protocol), sizeof(orvo::platform::runtime::ProtocolRecord));
    class_addProtocol(cls, objc_registerBuiltinProtocol("NSObject"));
}

// Retain and release --------------------------------------------------------------------------

[[gnu::hot]] id objc_retain(id obj)
{
    if (obj)
        objc::addReference(obj);
    return obj;
}

namespace {
// Out of line, so that a release that is not the last sets up no frame.
[[gnu::noinline]] void sendDealloc(id obj)
{
    msg<void>(obj, OBJC_SELECTOR("dealloc"));
}
} // namespace

[[gnu::hot]] void objc_release(id obj)
{
    // From 0 the count wraps to OBJC_RC_IMMORTAL: retain and release inside dealloc do nothing.
    if (obj && objc::dropReference(obj))
        sendDealloc(obj);
}
