// Registration of CF types as classes of the object runtime, and their instances.
#include <CoreFoundation/CFRuntime.h>

#include <objc/builtin.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

constexpr CFTypeID kMaxTypes = 256;

// Registered types by id (index = id - 1). Registration holds the lock; readers take none: a slot
// is filled before the count that makes it visible is published.
struct TypeTable {
    std::mutex lock;
    std::unordered_map<const CFRuntimeClass*, CFTypeID> idOfRecord;
    std::atomic<CFTypeID> count{0};
    // What an instance's making and freeing read of its type, together.
    struct Type {
        const CFRuntimeClass* record = nullptr;
        Class cls = Nil;
    };
    Type entries[kMaxTypes];
};

[[gnu::hot]] TypeTable& types()
{
    static TypeTable& s_types = *new TypeTable;
    return s_types;
}

bool known(const TypeTable& t, CFTypeID typeID)
{
    return typeID != _kCFRuntimeNotATypeID && typeID <= t.count.load(std::memory_order_acquire);
}

// The `dealloc` of every CF class: the type's finalize, then the memory.
void deallocInstance(id self, SEL)
{
    const TypeTable& t = types();
    CFTypeID typeID = self->_cfType;
    if (known(t, typeID)) {
        const TypeTable::Type& type = t.entries[typeID - 1];
        if (type.record->finalize)
            type.record->finalize(self);
    }
    object_dispose(self);
}

// Toll-free objects compare and hash as their Foundation classes do: by value.
BOOL isEqualInstance(id self, SEL, id other)
{
    return CFEqual(self, other) ? YES : NO;
}
NSUInteger hashInstance(id self, SEL)
{
    return CFHash(self);
}

// The toll-free Foundation classes of Core Foundation's own types. Core Foundation sits below
// Foundation, so it registers the one a type names (without state, under NSObject) when
// Foundation has not yet; Foundation then adds its methods to it.
constexpr const char* kTollFreeClasses[] = {"NSString", "NSNumber", "NSArray", "NSDictionary",
                                            "NSData",   "NSURL",    "NSTimer"};

Class superclassOf(const CFRuntimeClass* cls)
{
    Class nsObject = objc_getClass("NSObject");
    if (!cls->superclassName)
        return nsObject;
    if (Class existing = objc_getClass(cls->superclassName))
        return existing;
    for (const char* name : kTollFreeClasses)
        if (std::strcmp(name, cls->superclassName) == 0) {
            if (Class made = objc_registerBuiltinClass(name, nsObject, nullptr, nullptr))
                return made;
            return objc_getClass(name); // registered by another thread meanwhile
        }
    return Nil;
}

} // namespace

CFTypeID _CFRuntimeRegisterClass(const CFRuntimeClass* cls)
{
    if (!cls || !cls->className)
        return _kCFRuntimeNotATypeID;
    TypeTable& t = types();
    std::lock_guard<std::mutex> guard(t.lock);
    if (auto it = t.idOfRecord.find(cls); it != t.idOfRecord.end())
        return it->second;
    CFTypeID typeID = t.count.load(std::memory_order_relaxed) + 1;
    if (typeID > kMaxTypes)
        return _kCFRuntimeNotATypeID;
    Class superclass = superclassOf(cls);
    if (!superclass)
        return _kCFRuntimeNotATypeID;
    // An instance's fields follow the object header: a superclass with state would overlap them.
    Class objcClass =
        objc_registerFixedLayoutClass(cls->className, superclass, sizeof(objc_object), sizeof(objc_object));
    if (!objcClass)
        return _kCFRuntimeNotATypeID;
    objc_setClassCFTypeID(objcClass, static_cast<uint32_t>(typeID));
    objc::addMethod(objcClass, sel("dealloc"), &deallocInstance);
    objc::addMethod(objcClass, sel("isEqual:"), &isEqualInstance);
    objc::addMethod(objcClass, sel("hash"), &hashInstance);
    t.entries[typeID - 1].record = cls;
    t.entries[typeID - 1].cls = objcClass;
    t.idOfRecord.emplace(cls, typeID);
    t.count.store(typeID, std::memory_order_release);
    return typeID;
}

const CFRuntimeClass* _CFRuntimeGetClassWithTypeID(CFTypeID typeID)
{
    const TypeTable& t = types();
    return known(t, typeID) ? t.entries[typeID - 1].record : nullptr;
}

[[gnu::hot]] Class _CFRuntimeGetObjCClass(CFTypeID typeID)
{
    const TypeTable& t = types();
    return known(t, typeID) ? t.entries[typeID - 1].cls : Nil;
}

[[gnu::hot]] CFTypeRef _CFRuntimeCreateInstance(CFTypeID typeID, size_t totalSize)
{
    Class cls = _CFRuntimeGetObjCClass(typeID);
    if (!cls)
        return nullptr;
    // Every CF class was registered above with the bare object header as its whole fixed layout.
    size_t headerSize = sizeof(objc_object);
    return class_createInstance(cls, totalSize > headerSize ? totalSize - headerSize : 0);
}
