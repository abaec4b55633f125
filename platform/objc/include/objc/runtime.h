#pragma once
// The object runtime: classes made at run time, selectors, instance variables, methods,
// protocols, instances, retain and release, autorelease pools.
//
// Threads: every call may be made from any thread. Classes are usually built during start-up;
// message sends (objc/message.h) read a per-class cache without locking.
//
// Lifetime: the registry, every class, selector and protocol live until the process ends and
// are never destroyed, so static objects may use them before main and during exit. Disposing a
// class pair removes its name from the registry; its record stays valid, so an instance that is
// released late still finds its methods.
//
// Typed message sends, `sel("name:")` and the typed `objc::addMethod` are in objc/message.h;
// the layer's own classes with C++ state are registered through objc/builtin.h; the typed
// wrapper pattern (`struct NSObject : objc_object`) is described in platform/objc/README.md.
#include <cstddef>
#include <cstdint>

#include <objc/objc.h>

struct objc_ivar;

// A method: selector, type encoding and implementation; immutable once added.
struct objc_method {
    SEL name;
    const char* types;
    IMP imp;
};

// A protocol is a named object; classes adopt it with class_addProtocol.
struct Protocol : objc_object {};

using Ivar = objc_ivar*;
using Method = objc_method*;

// Classes -----------------------------------------------------------------------------------

// The registered class of that name, or Nil. Classes allocated but not yet registered are not
// found. The two differ only in name on this runtime.
Class objc_getClass(const char* name);
Class objc_lookUpClass(const char* name);

// A new class and its metaclass under `name`, a subclass of `superclass` (Nil makes a new root
// class). Nil when the name is in use (registered or allocated) or the superclass is not
// registered. `extraBytes` is accepted and ignored.
Class objc_allocateClassPair(Class superclass, const char* name, size_t extraBytes);
// Makes an allocated class known by name; instance variables can no longer be added.
void objc_registerClassPair(Class cls);
// Frees the name of a class made by objc_allocateClassPair (registered or not). Built-in classes
// are never disposed.
void objc_disposeClassPair(Class cls);

const char* class_getName(Class cls); // "nil" for Nil
Class class_getSuperclass(Class cls);
BOOL class_isMetaClass(Class cls);
size_t class_getInstanceSize(Class cls);

Class object_getClass(id obj); // Nil for nil; the metaclass for a class
const char* object_getClassName(id obj);

// Instance variables ------------------------------------------------------------------------

// Adds an instance variable to an allocated, not yet registered class (not a metaclass): placed
// after everything the class holds so far (its superclass's instance size included), aligned to
// 1 << alignment bytes. NO for a registered class, a metaclass, a name the class already has, or
// an alignment above 2^12.
BOOL class_addIvar(Class cls, const char* name, size_t size, uint8_t alignment, const char* types);
// Searches the class and its superclasses.
Ivar class_getInstanceVariable(Class cls, const char* name);
const char* ivar_getName(Ivar ivar);
const char* ivar_getTypeEncoding(Ivar ivar);
ptrdiff_t ivar_getOffset(Ivar ivar);
// The object pointer stored at the variable's offset (no retain, no release).
id object_getIvar(id obj, Ivar ivar);
void object_setIvar(id obj, Ivar ivar, id value);

// Methods -----------------------------------------------------------------------------------

// Adds a method to a class (to its metaclass, object_getClass(cls), for a class method); allowed
// before and after registration, and it overrides a superclass's method of the same selector.
// NO when the class itself already has a method for that selector. `types` is the type encoding
// of the implementation's signature; objc::addMethod derives it from the C++ type.
BOOL class_addMethod(Class cls, SEL name, IMP imp, const char* types);
// Searches the class and its superclasses; null when absent.
Method class_getInstanceMethod(Class cls, SEL name);
Method class_getClassMethod(Class cls, SEL name);
// The implementation a send to an instance of `cls` would call, or null when there is none.
IMP class_getMethodImplementation(Class cls, SEL name);
BOOL class_respondsToSelector(Class cls, SEL name);
SEL method_getName(Method m);
IMP method_getImplementation(Method m);
const char* method_getTypeEncoding(Method m);

// Selectors ---------------------------------------------------------------------------------

// The unique selector of that name (made on first use). Equal names give the same SEL.
SEL sel_registerName(const char* name);
SEL sel_getUid(const char* name);
const char* sel_getName(SEL sel);
BOOL sel_isEqual(SEL lhs, SEL rhs);

// Protocols ---------------------------------------------------------------------------------

// The registered protocol of that name, or null.
Protocol* objc_getProtocol(const char* name);
// A new protocol under construction (null when the name is in use); objc_registerProtocol
// makes it known. The layer registers its built-in protocols with objc_registerBuiltinProtocol
// (objc/builtin.h).
Protocol* objc_allocateProtocol(const char* name);
void objc_registerProtocol(Protocol* proto);
const char* protocol_getName(Protocol* proto);
// Adopts a registered protocol; NO when the class already adopts it or the protocol is not
// registered.
BOOL class_addProtocol(Class cls, Protocol* proto);
// Whether the class itself adopts the protocol (superclasses are not searched; the
// conformsToProtocol: message searches them).
BOOL class_conformsToProtocol(Class cls, Protocol* proto);

// Instances ---------------------------------------------------------------------------------

// A zero-filled instance with retain count one; the construct hooks of built-in classes run
// from the root down. `extraBytes` more bytes follow the instance variables.
id class_createInstance(Class cls, size_t extraBytes);
// Runs the destruct hooks from the object's class up to the root, then frees the memory.
// Always answers nil.
id object_dispose(id obj);

// Retain, release, autorelease ----------------------------------------------------------------
// What NSObject's retain, release and autorelease do, without a message send. Releasing the last
// reference sends `dealloc`. nil is ignored; so are immortal objects (OBJC_RC_IMMORTAL).
id objc_retain(id obj);
void objc_release(id obj);
id objc_autorelease(id obj);

// The calling thread's stack of autorelease pools. Push answers a token; pop releases every
// object autoreleased since the push of that token (in reverse order; objects autoreleased during
// the drain are drained too) and ends that pool and every pool pushed after it. A token that is
// no longer on the stack is ignored. An object autoreleased with no pool in place is leaked (a
// warning is printed once). Pools still open when a thread ends are drained.
void* objc_autoreleasePoolPush();
void objc_autoreleasePoolPop(void* token);
