#pragma once
// Basic types of the object runtime. Every object of the runtime, Cocoa and Core Foundation
// alike, starts with the same header, so that a CF object and its Foundation twin are one object
// ("toll-free"): a pointer cast between them is all a bridge needs.
#include <atomic>
#include <cstdint>

struct objc_class;
struct objc_selector;
struct objc_class_data;
struct objc_method_cache;

// The header of every object. `isa` is the object's class; `_rc` its retain count minus one
// (an object alive with one owner holds 0); `_cfType` its Core Foundation type id, or 0 for an
// object that only the object runtime knows.
//
// An `_rc` of OBJC_RC_IMMORTAL marks an object that retain and release leave alone: classes,
// protocols, static constants, and an object while its dealloc runs.
struct objc_object {
    objc_class* isa;
    std::atomic<uint32_t> _rc;
    uint32_t _cfType;
};

constexpr uint32_t OBJC_RC_IMMORTAL = 0xFFFFFFFFu;

// A class is an object too: its `isa` is its metaclass, which holds the class methods. The rest
// of the class record belongs to the runtime (objc/runtime.h is the way in). The method cache is
// kept in the class object itself: a send's cache hit reads the class and the cache, nothing more.
struct objc_class : objc_object {
    objc_class* _superclass;
    objc_class_data* _data;
    std::atomic<objc_method_cache*> _cache{nullptr};
};

using id = objc_object*;
using Class = objc_class*;
using SEL = const objc_selector*;
using IMP = void (*)();
using BOOL = signed char;

namespace objc {

// The counting of objc_retain and objc_release, inline for the paths that take and give up a
// reference on every pass of the run loop. addReference counts one more owner of `obj` (not nil);
// dropReference one fewer, true when that was the last: the caller then deallocates `obj` (as
// objc_release sends it dealloc), the count wrapped to OBJC_RC_IMMORTAL meanwhile. Both leave an
// immortal object alone.
inline void addReference(id obj)
{
    if (obj->_rc.load(std::memory_order_relaxed) != OBJC_RC_IMMORTAL)
        obj->_rc.fetch_add(1, std::memory_order_relaxed);
}

inline bool dropReference(id obj)
{
    if (obj->_rc.load(std::memory_order_relaxed) == OBJC_RC_IMMORTAL)
        return false;
    return obj->_rc.fetch_sub(1, std::memory_order_acq_rel) == 0;
}

} // namespace objc

using NSInteger = long;
using NSUInteger = unsigned long;

#define YES static_cast<BOOL>(1)
#define NO static_cast<BOOL>(0)
#define nil nullptr
#define Nil nullptr
