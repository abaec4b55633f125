// Core Foundation's base: retain and release, type ids, equality, hashing, descriptions and the
// allocators. CF objects are objects of the runtime; objects that only the runtime knows
// (`_cfType` 0, such as Foundation's own classes) are asked through their messages.
#include <CoreFoundation/CFRuntime.h>

#include <objc/message.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

struct __CFAllocator : objc_object {};

namespace {

// Allocators are immortal objects that no class knows; every allocation uses the heap.
__CFAllocator s_systemAllocator{{nullptr, {OBJC_RC_IMMORTAL}, 0}};
__CFAllocator s_mallocAllocator{{nullptr, {OBJC_RC_IMMORTAL}, 0}};
__CFAllocator s_nullAllocator{{nullptr, {OBJC_RC_IMMORTAL}, 0}};

std::atomic<_CFRuntimeStringMaker> g_stringMaker{nullptr};

id objectOf(CFTypeRef cf)
{
    return static_cast<id>(const_cast<void*>(cf));
}

// Whether the object answers messages of its own (a runtime object that is not a CF type).
bool isPlainObject(id obj)
{
    return obj->_cfType == _kCFRuntimeNotATypeID && obj->isa;
}

} // namespace

const CFAllocatorRef kCFAllocatorDefault = nullptr; // the default allocator, as on the platform
const CFAllocatorRef kCFAllocatorSystemDefault = &s_systemAllocator;
const CFAllocatorRef kCFAllocatorMalloc = &s_mallocAllocator;
const CFAllocatorRef kCFAllocatorNull = &s_nullAllocator;

CFTypeRef CFRetain(CFTypeRef cf)
{
    return objc_retain(objectOf(cf));
}

void CFRelease(CFTypeRef cf)
{
    objc_release(objectOf(cf));
}

[[gnu::hot]] CFTypeRef CFAutorelease(CFTypeRef cf)
{
    return objc_autorelease(objectOf(cf));
}

CFIndex CFGetRetainCount(CFTypeRef cf)
{
    if (!cf)
        return 0;
    uint32_t rc = objectOf(cf)->_rc.load(std::memory_order_relaxed);
    return rc == OBJC_RC_IMMORTAL ? CFIndex(0x7FFFFFFF) : CFIndex(rc) + 1;
}

CFTypeID CFGetTypeID(CFTypeRef cf)
{
    return cf ? objectOf(cf)->_cfType : _kCFRuntimeNotATypeID;
}

Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2)
{
    if (cf1 == cf2)
        return true;
    if (!cf1 || !cf2)
        return false;
    id a = objectOf(cf1);
    id b = objectOf(cf2);
    if (isPlainObject(a))
        return msg<BOOL>(a, OBJC_SELECTOR("isEqual:"), b) ? true : false;
    if (a->_cfType != b->_cfType)
        return false;
    const CFRuntimeClass* record = _CFRuntimeGetClassWithTypeID(a->_cfType);
    return record && record->equal ? record->equal(cf1, cf2) : false;
}

CFHashCode CFHash(CFTypeRef cf)
{
    if (!cf)
        return 0;
    id obj = objectOf(cf);
    if (isPlainObject(obj))
        return msg<NSUInteger>(obj, OBJC_SELECTOR("hash"));
    const CFRuntimeClass* record = _CFRuntimeGetClassWithTypeID(obj->_cfType);
    return record && record->hash ? record->hash(cf) : reinterpret_cast<CFHashCode>(cf);
}

CFStringRef CFCopyDescription(CFTypeRef cf)
{
    if (!cf)
        return nullptr;
    id obj = objectOf(cf);
    const CFRuntimeClass* record = _CFRuntimeGetClassWithTypeID(obj->_cfType);
    if (record && record->copyDescription)
        return record->copyDescription(cf);
    _CFRuntimeStringMaker maker = g_stringMaker.load(std::memory_order_acquire);
    if (!maker)
        return nullptr;
    char text[256];
    std::snprintf(text, sizeof text, "<%s %p>", object_getClassName(obj), cf);
    return maker(text);
}

_CFRuntimeStringMaker _CFRuntimeSetStringMaker(_CFRuntimeStringMaker maker)
{
    return g_stringMaker.exchange(maker, std::memory_order_acq_rel);
}

void* CFAllocatorAllocate(CFAllocatorRef allocator, CFIndex size, CFOptionFlags /*hint*/)
{
    if (allocator == kCFAllocatorNull || size <= 0)
        return nullptr;
    return std::malloc(static_cast<size_t>(size));
}

void CFAllocatorDeallocate(CFAllocatorRef allocator, void* ptr)
{
    if (allocator != kCFAllocatorNull)
        std::free(ptr);
}
