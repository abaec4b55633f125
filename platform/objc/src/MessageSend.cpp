// Method look-up for message sends: the per-class caches and the fatal answers to sends that
// cannot be served.
#include "RuntimeImpl.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <type_traits>

using orvo::platform::runtime::MethodCache;
using orvo::platform::runtime::Runtime;

namespace {

// Cached for selectors that the class chain does not implement.
const objc_method kNoMethod{nullptr, "", nullptr};

using orvo::platform::runtime::CacheSlot;
static_assert(sizeof(CacheSlot) == 16, "a slot's offset is its index shifted by 4");

// The byte offset of the first slot probed for `op`: the selector's bits 4 and up mixed with
// those from 11 up, taken straight in place of the offset's own bits, so that a send computes it
// in three steps. (Selectors are heap names, 16-byte aligned: their low bits say nothing.)
inline size_t firstOffset(SEL op, size_t offsetMask)
{
    auto bits = reinterpret_cast<uintptr_t>(op);
    return (bits ^ (bits >> 7)) & offsetMask;
}

template <class C> C& slotAt(C* slots, size_t offset)
{
    using Byte = std::conditional_t<std::is_const_v<C>, const char, char>;
    return *reinterpret_cast<C*>(reinterpret_cast<Byte*>(slots) + offset);
}

// The cached answer for `op`, or `miss` when the cache does not know it. A slot that holds the
// selector holds its method (stored first): a send, which takes its slow path on a miss and on
// kNoMethod alike, asks with kNoMethod as `miss` and tests one answer.
[[gnu::always_inline]] inline const objc_method* probe(const MethodCache& cache, SEL op,
                                                       const objc_method* miss = nullptr)
{
    const CacheSlot* slots = cache.slots();
    for (size_t at = firstOffset(op, cache.offsetMask);; at = (at + sizeof(CacheSlot)) & cache.offsetMask) {
        const CacheSlot& slot = slotAt(slots, at);
        SEL key = slot.sel.load(std::memory_order_acquire);
        if (key == op)
            return slot.method.load(std::memory_order_relaxed);
        if (!key)
            return miss;
    }
}

void insertLocked(MethodCache& cache, SEL op, const objc_method* m)
{
    CacheSlot* slots = cache.slots();
    for (size_t at = firstOffset(op, cache.offsetMask);; at = (at + sizeof(CacheSlot)) & cache.offsetMask) {
        CacheSlot& slot = slotAt(slots, at);
        SEL key = slot.sel.load(std::memory_order_relaxed);
        if (key == op)
            return;
        if (!key) {
            slot.method.store(m, std::memory_order_relaxed);
            slot.sel.store(op, std::memory_order_release);
            ++cache.used;
            return;
        }
    }
}

const objc_method* searchClassChain(Runtime& rt, Class cls, SEL op)
{
    std::shared_lock<std::shared_mutex> guard(rt.lock);
    for (Class c = cls; c; c = c->_superclass) {
        auto it = c->_data->methods.find(op);
        if (it != c->_data->methods.end())
            return it->second;
    }
    return nullptr;
}

// Caches a look-up made while `epoch` was current; a look-up that raced with an added method is
// not cached.
void remember(Runtime& rt, Class cls, SEL op, const objc_method* m, uint64_t epoch)
{
    std::lock_guard<std::mutex> guard(rt.cacheLock);
    if (rt.epoch.load(std::memory_order_acquire) != epoch)
        return;
    MethodCache* cache = cls->_cache.load(std::memory_order_relaxed);
    bool current = cache && cache->epoch == epoch;
    if (!current || (cache->used + 1) * 2 > cache->mask + 1) {
        MethodCache* fresh = MethodCache::make(epoch, current ? (cache->mask + 1) * 2 : 16);
        if (current)
            for (size_t i = 0; i <= cache->mask; ++i)
                if (SEL key = cache->slots()[i].sel.load(std::memory_order_relaxed))
                    insertLocked(*fresh, key, cache->slots()[i].method.load(std::memory_order_relaxed));
        cls->_cache.store(fresh, std::memory_order_release);
        if (cache)
            rt.retiredCaches.push_back(cache);
        cache = fresh;
    }
    insertLocked(*cache, op, m);
}

bool isClassObject(id obj)
{
    return obj->isa->_data->isMeta;
}

[[gnu::noinline, noreturn]] void unrecognized(Class lookupClass, SEL op, id receiver)
{
    if (isClassObject(receiver))
        std::fprintf(stderr, "objc: +[%s %s]: unrecognized selector sent to class %p\n",
                     object_getClassName(receiver), sel_getName(op), static_cast<void*>(receiver));
    else
        std::fprintf(stderr,
                     "objc: -[%s %s]: unrecognized selector sent to instance %p (looked up from %s)\n",
                     object_getClassName(receiver), sel_getName(op), static_cast<void*>(receiver),
                     class_getName(lookupClass));
    std::abort();
}

} // namespace

objc_method_cache* objc_method_cache::make(uint64_t epochOfCache, size_t capacity)
{
    static_assert(sizeof(objc_method_cache) % alignof(CacheSlot) == 0, "slots follow the header");
    void* block = ::operator new(sizeof(objc_method_cache) + capacity * sizeof(CacheSlot));
    auto* cache =
        new (block) objc_method_cache{epochOfCache, capacity - 1, (capacity - 1) * sizeof(CacheSlot), 0};
    CacheSlot* slots = cache->slots();
    for (size_t i = 0; i < capacity; ++i)
        new (slots + i) CacheSlot();
    return cache;
}

namespace {

// The look-up that the cache could not answer: the class chain under the registry's lock, then
// the cache. Kept out of line, so that a hit saves no registers and sets up no frame.
[[gnu::noinline]] const objc_method* lookUpUncached(Class cls, SEL op)
{
    Runtime& rt = Runtime::get();
    uint64_t epoch = rt.epoch.load(std::memory_order_acquire);
    const objc_method* m = searchClassChain(rt, cls, op);
    remember(rt, cls, op, m ? m : &kNoMethod, epoch);
    return m;
}

[[gnu::noinline, noreturn]] void sendWithoutClass(SEL op, id receiver)
{
    std::fprintf(stderr, "objc: %s sent to %p of class %s without a class to look it up in\n",
                 sel_getName(op), static_cast<void*>(receiver), object_getClassName(receiver));
    std::abort();
}

// A class with a cache exists, so the runtime has booted: a hit needs nothing of get().
// What the class's current cache knows of `op` (kNoMethod: that it has none), or `miss`.
[[gnu::always_inline]] inline const objc_method* cachedMethod(Class cls, SEL op,
                                                              const objc_method* miss = nullptr)
{
    uint64_t epoch = Runtime::epoch.load(std::memory_order_acquire);
    if (const MethodCache* cache = cls->_cache.load(std::memory_order_acquire);
        cache && cache->epoch == epoch)
        return probe(*cache, op, miss);
    return miss;
}

[[gnu::always_inline]] inline const objc_method* lookUp(Class cls, SEL op)
{
    if (const objc_method* m = cachedMethod(cls, op))
        return m == &kNoMethod ? nullptr : m;
    return lookUpUncached(cls, op);
}

} // namespace

const objc_method* orvo::platform::runtime::lookUpMethod(Class cls, SEL op)
{
    return lookUp(cls, op);
}

namespace {

// Everything but a cache hit: no class, no selector, a miss, a method the chain lacks.
[[gnu::noinline]] Method methodForSendSlow(Class cls, SEL op, id receiver)
{
    if (!cls)
        sendWithoutClass(op, receiver);
    const objc_method* m = op ? lookUp(cls, op) : nullptr;
    if (!m)
        unrecognized(cls, op, receiver);
    return const_cast<Method>(m);
}

} // namespace

// A cache hit touches the class, the epoch and the cache's probed slots, and saves no register:
// all else is the slow path's.
[[gnu::hot]] Method objc::detail::methodForSend(Class cls, SEL op, id receiver)
{
    // A miss and kNoMethod alike take the slow path: one test.
    if (cls && op)
        if (const objc_method* m = cachedMethod(cls, op, &kNoMethod); m != &kNoMethod)
            return const_cast<Method>(m);
    return methodForSendSlow(cls, op, receiver);
}

Method objc::detail::methodForSuperSend(Class current, SEL op, id receiver)
{
    Class start = current;
    if (start && isClassObject(receiver) && !start->_data->isMeta)
        start = start->isa;
    Class superclass = start ? start->_superclass : Nil;
    if (!superclass) {
        std::fprintf(stderr, "objc: super send of %s from %s, which has no superclass\n", sel_getName(op),
                     class_getName(current));
        std::abort();
    }
    return methodForSend(superclass, op, receiver);
}

void objc::detail::checkSend(id receiver, Method m, const char* callEncoding)
{
    if (!m->types[0] || objc::encodingsMatch(m->types, callEncoding))
        return;
    std::fprintf(
        stderr,
        "objc: %c[%s %s]: signature mismatch: the method is registered as \"%s\", the call is \"%s\"\n",
        isClassObject(receiver) ? '+' : '-', object_getClassName(receiver), sel_getName(m->name), m->types,
        callEncoding);
    std::abort();
}
