// Message sends, retains and releases from several threads at once, while another thread keeps
// adding classes and methods (which invalidates every method cache).
#include <objc/NSAutoreleasePool.h>
#include <objc/NSObject.h>
#include <objc/builtin.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts destroyed states, those inside instances of the mutant subclasses included. The test sets
// it to zero before it creates anything.
std::atomic<long> g_disposed{0};

struct ObjcTestCounterState {
    ~ObjcTestCounterState() { g_disposed.fetch_add(1); }
    std::atomic<long> hits{0};
};

struct ObjcTestCounter : NSObject {
    static Class objcClass();
};

OBJC_BUILTIN_CLASS(ObjcTestCounter, NSObject, ObjcTestCounterState)
{
    objc::addMethod(cls, sel("hit"), [](ObjcTestCounter* self, SEL) {
        // Eight threads send this to one object without a lock, so the count has to be atomic for
        // the exact total checked at the end.
        objc::stateOf<ObjcTestCounterState>(self).hits.fetch_add(1);
    });
    objc::addMethod(cls, sel("hits"), [](ObjcTestCounter* self, SEL) -> long {
        return objc::stateOf<ObjcTestCounterState>(self).hits;
    });
}

TEST(ObjcThreads, ConcurrentSendsRetainsAndReleases)
{
    constexpr int kThreads = 8;
    constexpr int kIterations = 20000;
    g_disposed = 0;
    auto* shared = static_cast<ObjcTestCounter*>(msg<id>(ObjcTestCounter::objcClass(), sel("new")));

    std::atomic<bool> done{false};
    std::atomic<int> mutantsMade{0};
    std::thread mutator([&] {
        // Goes on until the workers are finished and at least 20 classes exist, so a quick run of
        // the workers still gets some mutation.
        for (int n = 0; !done.load() || n < 20; ++n) {
            // Static, so that repeated runs in one process do not reuse a name; these classes are
            // never disposed.
            static std::atomic<int> s_serial{0};
            std::string name = "ObjcThrMutant" + std::to_string(s_serial++);
            Class cls = objc_allocateClassPair(ObjcTestCounter::objcClass(), name.c_str(), 0);
            // A failed ASSERT returns from this lambda alone, which ends the thread but not the
            // test.
            ASSERT_NE(cls, Nil);
            // Overrides the inherited method, so the -1 below shows that a send to the new class
            // does not pick up the superclass's implementation.
            objc::addMethod(cls, sel("hits"), [](id, SEL) -> long { return -1; });
            objc::addMethod(cls, sel(("extra" + std::to_string(n)).c_str()), [](id, SEL) {});
            objc_registerClassPair(cls);
            id obj = msg<id>(cls, sel("new"));
            EXPECT_EQ(msg<long>(obj, sel("hits")), -1);
            objc_release(obj);
            mutantsMade.fetch_add(1);
        }
    });

    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([shared] {
            SEL hit = sel("hit");
            for (int i = 0; i < kIterations; ++i) {
                objc_retain(shared);
                msg<void>(shared, hit);
                EXPECT_TRUE(shared->respondsToSelector(hit));
                objc_release(shared);
                // The pool takes over the reference from `new`, the retain and release cancel out,
                // and drain destroys the object. Each pass therefore adds exactly one to
                // `g_disposed`.
                if (i % 64 == 0) {
                    NSAutoreleasePool* pool = NSAutoreleasePool::alloc()->init();
                    id temp = msg<id>(ObjcTestCounter::objcClass(), sel("new"));
                    objc_autorelease(temp);
                    objc_release(objc_retain(temp));
                    pool->drain();
                }
            }
        });
    }
    for (std::thread& w : workers)
        w.join();
    // Set after the workers have joined, so classes keep being added for as long as they send
    // messages.
    done = true;
    mutator.join();

    EXPECT_EQ(msg<long>(shared, sel("hits")), long(kThreads) * kIterations);
    EXPECT_EQ(shared->retainCount(), 1u);
    // Rounds up because i = 0 counts too: 20000 / 64 is 312.5, so each thread makes 313
    // temporaries and eight threads make 2504.
    long temps = long(kThreads) * ((kIterations + 63) / 64);
    // `shared` is still alive here; its own release below accounts for the extra one.
    EXPECT_EQ(g_disposed.load(), temps + mutantsMade.load());
    shared->release();
    EXPECT_EQ(g_disposed.load(), temps + mutantsMade.load() + 1);
}

} // namespace
