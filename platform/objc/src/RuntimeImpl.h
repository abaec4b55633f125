#pragma once
// The runtime's own records behind the public handles, and the registry that holds them.
#include <objc/builtin.h>
#include <objc/message.h>
#include <objc/runtime.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

struct objc_ivar {
    std::string name;
    std::string types;
    ptrdiff_t offset = 0;
    size_t size = 0;
};

namespace orvo::platform::runtime {

// A slot of a class's method cache: readers take no lock; a slot's method is stored before its
// selector (release), and a reader that sees the selector (acquire) sees the method.
struct CacheSlot {
    std::atomic<SEL> sel{nullptr};
    std::atomic<const objc_method*> method{nullptr};
};

} // namespace orvo::platform::runtime

// One class's cache of method look-ups: open addressing, keyed by selector, the slots in the same
// block right after the header. Writers hold Runtime::cacheLock. A cache whose epoch is not the
// runtime's current epoch is stale and is replaced, never cleared in place, because readers may
// still be probing it; replaced caches are kept until the process ends.
struct objc_method_cache {
    // A cache of `capacity` (a power of two) empty slots.
    static objc_method_cache* make(uint64_t epochOfCache, size_t capacity);
    orvo::platform::runtime::CacheSlot* slots()
    {
        return reinterpret_cast<orvo::platform::runtime::CacheSlot*>(this + 1);
    }
    const orvo::platform::runtime::CacheSlot* slots() const
    {
        return reinterpret_cast<const orvo::platform::runtime::CacheSlot*>(this + 1);
    }
    uint64_t epoch;
    size_t mask;       // slots - 1
    size_t offsetMask; // mask * sizeof(CacheSlot): a probe steps through byte offsets
    size_t used;
};

namespace orvo::platform::runtime {

using MethodCache = objc_method_cache;

enum class ClassState { Allocated, Registered, Disposed };

// The C++ state one built-in class adds to its instances, and where it lies in them.
struct StateHooks {
    ptrdiff_t offset = 0;
    void (*construct)(void*) = nullptr;
    void (*destruct)(void*) = nullptr;
};

struct ProtocolRecord : Protocol {
    std::string name;
    bool registered = false;
};

} // namespace orvo::platform::runtime

struct objc_class_data {
    std::string name;
    bool isMeta = false;
    bool builtin = false;
    orvo::platform::runtime::ClassState state = orvo::platform::runtime::ClassState::Allocated;
    size_t instanceSize = 0;
    size_t instanceAlignment = alignof(std::max_align_t);
    uint32_t cfType = 0;
    std::vector<orvo::platform::runtime::StateHooks> states; // the built-in classes' state, root first
    std::vector<objc_ivar*> ivars;
    std::unordered_map<SEL, objc_method*> methods;
    std::vector<Protocol*> protocols;
    // The block of the last instance disposed of, kept for the next one: an object made and freed
    // again and again (a one-shot timer of every tick) then costs no allocation.
    std::atomic<void*> spare{nullptr};
    // Set once an instance of the registered class was made: size, alignment, type and states no
    // longer change, and class_createInstance reads them without the registry's lock.
    std::atomic<bool> layoutFixed{false};
};

namespace orvo::platform::runtime {

class Runtime {
public:
    // The registry, booted (NSObject and the other root classes exist) on first use. Never
    // destroyed. The thread that boots it may re-enter while it boots.
    static Runtime& get();

    // Classes, ivars, methods and protocols; shared for reading.
    std::shared_mutex lock;
    std::unordered_map<std::string, Class> classesByName; // allocated and registered classes
    std::vector<Class> disposedClasses;                   // kept: late instances still use them
    std::unordered_map<std::string, ProtocolRecord*> protocolsByName;
    Class protocolClass = nullptr;

    // Method caches.
    std::mutex cacheLock;
    // Advanced whenever a method is added anywhere. Static: a send's cache hit reads it without
    // going through get().
    static inline std::atomic<uint64_t> epoch{1};
    std::vector<MethodCache*> retiredCaches;

private:
    Runtime() = default;
    static void boot(Runtime& rt);
    std::recursive_mutex m_bootLock;
    std::atomic<bool> m_booted{false};
    std::thread::id m_bootingThread;
};

// A new class record (class or metaclass), immortal.
Class makeClassObject(const std::string& name, bool isMeta);
// The method that a send of `op` to instances of `cls` reaches, or null; cached.
const objc_method* lookUpMethod(Class cls, SEL op);
// Registers the runtime's own classes: NSObject (NSObject.cpp), NSAutoreleasePool
// (AutoreleasePool.cpp).
void registerNSObject();
void registerNSAutoreleasePool();

} // namespace orvo::platform::runtime
