// Per-thread autorelease pools and the NSAutoreleasePool class.
#include "RuntimeImpl.h"

#include <objc/NSAutoreleasePool.h>

#include <cstdio>

namespace {

// The calling thread's pools: every autoreleased object in order, and where each open pool began.
struct PoolStack {
    std::vector<id> objects;
    std::vector<size_t> starts;

    // Releases the objects of the pools from `depth` (1 is the outermost) up and closes them.
    void popTo(size_t depth)
    {
        size_t start = starts[depth - 1];
        while (objects.size() > start) {
            id obj = objects.back();
            objects.pop_back();
            objc_release(obj); // may autorelease more objects into the pool being drained
        }
        starts.resize(depth - 1);
    }

    ~PoolStack()
    {
        if (!starts.empty())
            popTo(1);
    }
};

PoolStack& pools()
{
    thread_local PoolStack t_pools;
    return t_pools;
}

std::atomic<bool> g_warnedNoPool{false};

} // namespace

[[gnu::hot]] void* objc_autoreleasePoolPush()
{
    PoolStack& stack = pools();
    stack.starts.push_back(stack.objects.size());
    return reinterpret_cast<void*>(stack.starts.size());
}

[[gnu::hot]] void objc_autoreleasePoolPop(void* token)
{
    PoolStack& stack = pools();
    auto depth = reinterpret_cast<size_t>(token);
    // The innermost pool with nothing in it (a pass that autoreleased nothing) is just closed.
    if (depth != 0 && depth == stack.starts.size() && stack.starts.back() == stack.objects.size()) {
        stack.starts.pop_back();
        return;
    }
    // The innermost pool with one object (a run-loop pass that made one timer): released while
    // the pool is still open, so that what its release autoreleases is drained with it.
    if (depth != 0 && depth == stack.starts.size() && stack.starts.back() + 1 == stack.objects.size()) {
        id obj = stack.objects.back();
        stack.objects.pop_back();
        objc_release(obj);
        if (stack.starts.back() == stack.objects.size()) {
            stack.starts.pop_back();
            return;
        }
    }
    if (depth == 0 || depth > stack.starts.size())
        return;
    stack.popTo(depth);
}

[[gnu::hot]] id objc_autorelease(id obj)
{
    if (!obj)
        return obj;
    PoolStack& stack = pools();
    if (stack.starts.empty()) {
        if (!g_warnedNoPool.exchange(true))
            std::fprintf(stderr, "objc: %s %p autoreleased with no pool in place; leaked (warned once)\n",
                         object_getClassName(obj), static_cast<void*>(obj));
        return obj;
    }
    stack.objects.push_back(obj);
    return obj;
}

// NSAutoreleasePool -------------------------------------------------------------------------

namespace {

id poolInit(NSAutoreleasePool* self, SEL)
{
    self->_poolToken = objc_autoreleasePoolPush();
    return self;
}

void poolDrain(NSAutoreleasePool* self, SEL)
{
    msg<void>(self, OBJC_SELECTOR("release"));
}

void poolDealloc(NSAutoreleasePool* self, SEL)
{
    if (self->_poolToken)
        objc_autoreleasePoolPop(self->_poolToken);
    msgSuper<void>(NSAutoreleasePool::objcClass(), self, OBJC_SELECTOR("dealloc"));
}

} // namespace

void orvo::platform::runtime::registerNSAutoreleasePool()
{
    Class cls = objc_registerFixedLayoutClass("NSAutoreleasePool", objc_getClass("NSObject"),
                                              sizeof(NSObject), sizeof(NSAutoreleasePool));
    objc::addMethod(cls, sel("init"), &poolInit);
    objc::addMethod(cls, sel("drain"), &poolDrain);
    objc::addMethod(cls, sel("dealloc"), &poolDealloc);
}
