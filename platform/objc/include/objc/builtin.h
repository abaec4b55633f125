#pragma once
// For the platform layer only (Foundation, AppKit, Core Foundation): classes of the layer whose
// instances hold C++ state, the layer's protocols, and registering them early enough.
//
// A built-in class is described by a wrapper struct that is also the instance layout: it derives
// from its superclass's wrapper (NSObject at the root), has no virtual functions (the object
// header must come first) and keeps the fields it adds in one member struct, which its hooks
// construct and destroy:
//
//   struct NSTimer : NSObject {
//       struct State { std::function<void(NSTimer*)> fire; double interval = 0; } timer;
//       void fire() { msg<void>(this, OBJC_SELECTOR("fire")); }
//   };
//   Class NSTimerClass()
//   {
//       static Class cls = [] {
//           Class c = objc_registerBuiltinClass("NSTimer", objc_getClass("NSObject"), sizeof(NSTimer),
//                                               objc::constructMember<&NSTimer::timer>,
//                                               objc::destructMember<&NSTimer::timer>);
//           objc::addMethod(c, sel("fire"), [](NSTimer* self, SEL) { self->timer.fire(self); });
//           return c;
//       }();
//       return cls;
//   }
//
// class_createInstance runs the construct hooks from the root down, object_dispose the destruct
// hooks from the most derived class up, so each hook handles only its own class's fields. A
// class made at run time may subclass a built-in class: its ivars follow the built-in instance
// size, and its methods override the built-in ones wherever the layer sends the message with msg.
//
// Static initialisation: bridges look built-in classes and protocols up by name from their own
// static initialisers (objc_getClass("NSView") while building a subclass), and the order of
// static initialisers across files is unspecified. Each file of the layer that registers classes
// or protocols therefore does it from a function marked OBJC_BUILTIN_INITIALIZER, which runs
// before every ordinary static initialiser of the program:
//
//   OBJC_BUILTIN_INITIALIZER static void registerTimerClasses() { NSTimerClass(); }
//
// Such a function may only use function-level statics (the runtime's own are safe). The file must
// be linked into the program: keep the function in a file that the layer's callers reference
// anyway (the one that defines the class's functions), since an unreferenced object file of a
// static library is left out.
#include <new>

#include <objc/message.h>

#define OBJC_BUILTIN_INITIALIZER __attribute__((constructor(200)))

// Registers a class at once (no allocate and register steps). `instanceSize` counts the object
// header and every field of the superclasses. The hooks may be null. Nil when the name is in
// use, the superclass is not registered, or instanceSize is below the superclass's.
Class objc_registerBuiltinClass(const char* name, Class superclass, size_t instanceSize,
                                void (*construct)(id), void (*destruct)(id));

// The registered protocol of that name, registered now when there is none yet.
Protocol* objc_registerBuiltinProtocol(const char* name);

// Instances that class_createInstance makes of `cls` carry this Core Foundation type id in
// `_cfType`; classes allocated later as subclasses of `cls` inherit it.
void objc_setClassCFTypeID(Class cls, uint32_t typeID);

namespace objc {
namespace detail {
template <class M> struct MemberPointer;
template <class T, class F> struct MemberPointer<F T::*> {
    using Owner = T;
    using Field = F;
};
} // namespace detail

// Hooks that construct (value-initialise) and destroy one member of a wrapper struct in place.
template <auto Member> void constructMember(id obj)
{
    using MP = detail::MemberPointer<decltype(Member)>;
    auto* owner = static_cast<typename MP::Owner*>(obj);
    ::new (static_cast<void*>(&(owner->*Member))) typename MP::Field();
}

template <auto Member> void destructMember(id obj)
{
    using MP = detail::MemberPointer<decltype(Member)>;
    using Field = typename MP::Field;
    auto* owner = static_cast<typename MP::Owner*>(obj);
    (owner->*Member).~Field();
}
} // namespace objc
