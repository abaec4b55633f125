#pragma once
// For the platform layer only (Foundation, AppKit, Core Foundation): classes of the layer whose
// instances hold C++ state, the layer's protocols, and registering them early enough.
//
// A built-in class is a wrapper struct without fields (objc/NSObject.h) and, when the class keeps
// C++ state, a State struct of its own. The runtime places that state in each instance after all
// that the superclass's instances hold, as the class's instance variable "_state", so state a
// superclass gains later can never overlap it; objc::stateOf<State>(self) reaches it. Registering
// a class is one macro in the class's own file, followed by the body that adds its methods:
//
//   struct NSTimerState { std::function<void(NSTimer*)> fire; double interval = 0; };
//
//   OBJC_BUILTIN_CLASS(NSTimer, NSObject, NSTimerState)
//   {
//       objc::addMethod(cls, sel("fire"), [](NSTimer* self, SEL) {
//           objc::stateOf<NSTimerState>(self).fire(self);
//       });
//   }
//
// The macro defines the wrapper's `static Class objcClass()`, which registers the class on first
// use (its superclass first, through the superclass wrapper's objcClass()) and runs the body with
// the new class as `cls`. A class without state of its own names objc::NoState. Each State type
// belongs to one class; it is value-initialised (constructed) when an instance is made, from the
// root class down, and destroyed when it is disposed, from the most derived class up. A class
// made at run time may subclass a built-in class: its ivars follow the built-in state, and its
// methods override the built-in ones wherever the layer sends the message with msg.
//
// Static initialisation: bridges look built-in classes and protocols up by name from their own
// static initialisers (objc_getClass("NSView") while building a subclass), and the order of
// static initialisers across files is unspecified. The macro therefore also registers the class
// from a function marked OBJC_BUILTIN_INITIALIZER, which runs before every ordinary static
// initialiser of the program; other files of the layer that register protocols or add methods
// do the same:
//
//   OBJC_BUILTIN_INITIALIZER static void registerTimerProtocols() { ... }
//
// Such a function may only use function-level statics (the runtime's own are safe). The file must
// be linked into the program: the wrapper's objcClass() is defined in it, so any caller of the
// wrapper links it; an unreferenced object file of a static library is left out.
#include <cstddef>
#include <new>

#include <objc/message.h>

#define OBJC_BUILTIN_INITIALIZER __attribute__((constructor(200)))

// The C++ state that a built-in class adds to its instances.
struct objc_builtin_state {
    size_t size;
    size_t alignment;               // a power of two
    void (*construct)(void* state); // null: left zero-filled
    void (*destruct)(void* state);  // may be null
};

// Registers a class at once (no allocate and register steps). With `state`, its instances carry
// that state after all their superclass's instances hold, and *stateOffset (when not null) tells
// where. Nil when the name is in use, the superclass is not registered, or the alignment is not
// a power of two.
Class objc_registerBuiltinClass(const char* name, Class superclass, const objc_builtin_state* state,
                                ptrdiff_t* stateOffset);

// Registers a class whose instances have a fixed C++ layout (the runtime's own records, the Core
// Foundation types): its own fields begin at `fieldsOffset` and an instance is `instanceSize`
// bytes (more may follow: class_createInstance's extraBytes). Nil when the name is in use, the
// superclass is not registered, or the fields would overlap what the superclass's instances hold
// (fieldsOffset below its instance size).
Class objc_registerFixedLayoutClass(const char* name, Class superclass, size_t fieldsOffset,
                                    size_t instanceSize);

// The registered protocol of that name, registered now when there is none yet.
Protocol* objc_registerBuiltinProtocol(const char* name);

// Instances that class_createInstance makes of `cls` carry this Core Foundation type id in
// `_cfType`; classes allocated later as subclasses of `cls` inherit it.
void objc_setClassCFTypeID(Class cls, uint32_t typeID);

namespace objc {

// Names a built-in class that adds no state of its own.
struct NoState;

// Where the instances of the one class that holds State keep it.
template <class State> struct BuiltinState {
    static inline ptrdiff_t offset = -1; // set when the class is registered

    static void construct(void* place) { ::new (place) State(); }
    static void destruct(void* place) { static_cast<State*>(place)->~State(); }
    static constexpr objc_builtin_state layout{sizeof(State), alignof(State), &construct, &destruct};
};

// The state of a built-in class in `obj`, an instance of that class or of a subclass.
template <class State> State& stateOf(id obj)
{
    return *reinterpret_cast<State*>(reinterpret_cast<char*>(obj) + BuiltinState<State>::offset);
}

// Registers a built-in class with its state, then adds its methods; the class, or Nil as
// objc_registerBuiltinClass answers, and Nil when State already belongs to a class.
template <class State>
Class registerBuiltinClass(const char* name, Class superclass, void (*addMethods)(Class))
{
    Class cls = Nil;
    if constexpr (std::is_same_v<State, NoState>) {
        cls = objc_registerBuiltinClass(name, superclass, nullptr, nullptr);
    } else {
        if (BuiltinState<State>::offset >= 0)
            return Nil;
        cls = objc_registerBuiltinClass(name, superclass, &BuiltinState<State>::layout,
                                        &BuiltinState<State>::offset);
    }
    if (cls && addMethods)
        addMethods(cls);
    return cls;
}

} // namespace objc

// Registers the built-in class of the wrapper `Name` under the wrapper `Superclass`, with `State`
// (objc::NoState for none); the block that follows adds its methods to `cls`.
#define OBJC_BUILTIN_CLASS(Name, Superclass, State)                                                          \
    static void objcBuiltinMethods_##Name(Class cls);                                                        \
    Class Name::objcClass()                                                                                  \
    {                                                                                                        \
        static const Class s_class =                                                                         \
            objc::registerBuiltinClass<State>(#Name, Superclass::objcClass(), &objcBuiltinMethods_##Name);   \
        return s_class;                                                                                      \
    }                                                                                                        \
    OBJC_BUILTIN_INITIALIZER static void objcBuiltinRegister_##Name()                                        \
    {                                                                                                        \
        Name::objcClass();                                                                                   \
    }                                                                                                        \
    static void objcBuiltinMethods_##Name([[maybe_unused]] Class cls)
