#pragma once
// For the platform layer's own CF types only (not for the libraries): how a CF type is
// registered and its instances made.
//
// A CF type is a class of the object runtime, named after the type (such as "__NSCFString"), and a
// subclass of its toll-free Foundation class (NSString), so that an instance is an NSString to
// isKindOfClass: and answers the messages Foundation adds to either class. Its isEqual: and hash
// are CFEqual and CFHash. An
// instance is an objc_object header followed by the type's own C++ fields; `finalize` runs when
// the last reference goes and must destroy those fields (the memory itself is freed after it).
#include <CoreFoundation/CFBase.h>

#include <new>

constexpr CFTypeID _kCFRuntimeNotATypeID = 0;

struct CFRuntimeClass {
    const char* className;                          // runtime class name, e.g. "__NSCFString"
    const char* superclassName;                     // the toll-free Foundation class; null: NSObject
    void (*finalize)(CFTypeRef cf);                 // may be null
    Boolean (*equal)(CFTypeRef cf1, CFTypeRef cf2); // null: identity
    CFHashCode (*hash)(CFTypeRef cf);               // null: the address
    CFStringRef (*copyDescription)(CFTypeRef cf);   // null: "<ClassName 0x...>"
};

// Registers the type once (registering the same record again answers the same id); thread-safe.
// The class record must outlive the process. Type ids count from 1; 0 (_kCFRuntimeNotATypeID)
// answers a record whose class name is taken or whose superclass is not registered, except that
// the toll-free Foundation classes (NSString, NSNumber, NSArray, NSDictionary, NSData, NSURL,
// NSTimer) are registered here, without state under NSObject, when Foundation has not yet.
// The runtime class gets a `dealloc` that runs `finalize` and then frees the instance, so the
// last CFRelease (or release message) of an instance finalizes it exactly once.
CFTypeID _CFRuntimeRegisterClass(const CFRuntimeClass* cls);
const CFRuntimeClass* _CFRuntimeGetClassWithTypeID(CFTypeID typeID);
// The runtime class that instances of the type have.
Class _CFRuntimeGetObjCClass(CFTypeID typeID);

// Allocates a zero-filled instance of `totalSize` bytes (header included), retain count one.
// The caller then constructs its fields in place (placement new).
CFTypeRef _CFRuntimeCreateInstance(CFTypeID typeID, size_t totalSize);

// Typed helper: `T` derives from objc_object and is default-constructible in place; `extraBytes`
// zeroed bytes follow it.
template <class T> T* _CFRuntimeCreate(CFTypeID typeID, size_t extraBytes = 0)
{
    void* mem = const_cast<void*>(_CFRuntimeCreateInstance(typeID, sizeof(T) + extraBytes));
    if (!mem)
        return nullptr;
    objc_object saved = {static_cast<objc_object*>(mem)->isa, {0}, static_cast<objc_object*>(mem)->_cfType};
    T* obj = new (mem) T();
    obj->isa = saved.isa;
    obj->_rc.store(0, std::memory_order_relaxed);
    obj->_cfType = saved._cfType;
    return obj;
}

// CFCopyDescription's default "<ClassName 0x...>" is a CFString, which CFString makes: it installs
// a function that makes a new string (owned by the caller) from UTF-8 text, when its type is
// registered. Until one is installed CFCopyDescription answers null for types without a
// copyDescription of their own. Answers the function installed before.
using _CFRuntimeStringMaker = CFStringRef (*)(const char* utf8);
_CFRuntimeStringMaker _CFRuntimeSetStringMaker(_CFRuntimeStringMaker maker);
