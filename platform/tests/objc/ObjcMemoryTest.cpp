// Retain counting, dealloc, and autorelease pools.
#include <objc/NSAutoreleasePool.h>
#include <objc/NSObject.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Instances of "ObjcMemTracked" carry a tag (an int ivar) and log "dealloc <tag>" when they go.
// A tag of -1 makes dealloc retain and release itself; -2 makes it autorelease a new object
// tagged 99.
struct TrackedClass {
    static std::vector<std::string>& log()
    {
        static std::vector<std::string> s_log;
        return s_log;
    }

    static Class get()
    {
        static const Class s_class = [] {
            Class cls = objc_allocateClassPair(NSObject::objcClass(), "ObjcMemTracked", 0);
            class_addIvar(cls, "tag", sizeof(int), 2, "i");
            objc::addMethod(cls, sel("dealloc"), &dealloc);
            objc_registerClassPair(cls);
            return cls;
        }();
        return s_class;
    }

    static int& tagOf(id obj)
    {
        static const ptrdiff_t s_offset = ivar_getOffset(class_getInstanceVariable(get(), "tag"));
        return *reinterpret_cast<int*>(reinterpret_cast<char*>(obj) + s_offset);
    }

    static id make(int tag)
    {
        id obj = msg<id>(get(), sel("new"));
        tagOf(obj) = tag;
        return obj;
    }

    static void dealloc(id self, SEL cmd)
    {
        int tag = tagOf(self);
        if (tag == -1) {
            objc_retain(self);
            objc_release(self);
        } else if (tag == -2) {
            objc_autorelease(make(99));
        }
        log().push_back("dealloc " + std::to_string(tag));
        msgSuper<void>(get(), self, cmd);
    }
};

using Log = std::vector<std::string>;

struct ObjcMemory : ::testing::Test {
    void SetUp() override { TrackedClass::log().clear(); }
    const Log& log() { return TrackedClass::log(); }
};

TEST_F(ObjcMemory, LastReleaseSendsDeallocOnce)
{
    auto* obj = static_cast<NSObject*>(TrackedClass::make(1));
    EXPECT_EQ(obj->retainCount(), 1u);
    EXPECT_EQ(obj->retain(), obj);
    EXPECT_EQ(objc_retain(obj), obj);
    EXPECT_EQ(obj->retainCount(), 3u);
    obj->release();
    objc_release(obj);
    EXPECT_EQ(obj->retainCount(), 1u);
    EXPECT_TRUE(log().empty());
    obj->release();
    EXPECT_EQ(log(), (Log{"dealloc 1"}));

    // Retain and release during dealloc neither resurrect nor deallocate again.
    objc_release(TrackedClass::make(-1));
    EXPECT_EQ(log(), (Log{"dealloc 1", "dealloc -1"}));

    // nil and immortal objects are left alone.
    EXPECT_EQ(objc_retain(nil), nil);
    objc_release(nil);
    Class cls = TrackedClass::get();
    objc_release(objc_retain(cls));
    EXPECT_EQ(msg<NSUInteger>(cls, sel("retainCount")), ~NSUInteger(0));
}

TEST_F(ObjcMemory, NestedPoolsReleaseTheirOwnObjects)
{
    void* outer = objc_autoreleasePoolPush();
    objc_autorelease(TrackedClass::make(1));
    id twice = TrackedClass::make(2);
    objc_retain(twice);
    objc_autorelease(twice);
    objc_autorelease(twice);

    void* inner = objc_autoreleasePoolPush();
    static_cast<NSObject*>(TrackedClass::make(3))->autorelease();
    objc_autorelease(TrackedClass::make(4));
    objc_autoreleasePoolPop(inner);
    EXPECT_EQ(log(), (Log{"dealloc 4", "dealloc 3"}));

    objc_autoreleasePoolPop(inner); // no longer open: ignored
    EXPECT_EQ(log().size(), 2u);

    objc_autoreleasePoolPop(outer);
    EXPECT_EQ(log(), (Log{"dealloc 4", "dealloc 3", "dealloc 2", "dealloc 1"}));
}

TEST_F(ObjcMemory, PoppingAnOuterPoolDrainsInnerPoolsAndLateArrivals)
{
    void* outer = objc_autoreleasePoolPush();
    objc_autorelease(TrackedClass::make(1));
    void* inner = objc_autoreleasePoolPush();
    objc_autorelease(TrackedClass::make(-2)); // autoreleases 99 while the pool drains
    objc_autoreleasePoolPop(outer);
    EXPECT_EQ(log(), (Log{"dealloc -2", "dealloc 99", "dealloc 1"}));

    // The inner pool closed with the outer one: its token no longer drains anything.
    void* again = objc_autoreleasePoolPush();
    objc_autorelease(TrackedClass::make(5));
    objc_autoreleasePoolPop(inner);
    EXPECT_EQ(log().size(), 3u);
    objc_autoreleasePoolPop(again);
    EXPECT_EQ(log().back(), "dealloc 5");
}

// The innermost pool's last object autoreleases another as it goes: that one is drained with the
// pool too, not left to the pool around it; so is one arriving while a pool of one drains.
TEST_F(ObjcMemory, PoppingTheInnermostPoolDrainsItsLateArrivals)
{
    for (int count : {1, 2}) {
        SCOPED_TRACE(count);
        TrackedClass::log().clear();
        void* outer = objc_autoreleasePoolPush();
        objc_autorelease(TrackedClass::make(1));
        void* inner = objc_autoreleasePoolPush();
        if (count == 2)
            objc_autorelease(TrackedClass::make(2));
        objc_autorelease(TrackedClass::make(-2)); // autoreleases 99 while the pool drains
        objc_autoreleasePoolPop(inner);
        Log expected{"dealloc -2", "dealloc 99"};
        if (count == 2)
            expected.push_back("dealloc 2");
        EXPECT_EQ(log(), expected);
        objc_autoreleasePoolPop(outer);
        expected.push_back("dealloc 1");
        EXPECT_EQ(log(), expected);
    }
}

TEST_F(ObjcMemory, NSAutoreleasePoolObject)
{
    NSAutoreleasePool* outer = NSAutoreleasePool::alloc()->init();
    objc_autorelease(TrackedClass::make(1));
    NSAutoreleasePool* inner = NSAutoreleasePool::alloc()->init();
    objc_autorelease(TrackedClass::make(2));
    inner->drain();
    EXPECT_EQ(log(), (Log{"dealloc 2"}));
    outer->release();
    EXPECT_EQ(log(), (Log{"dealloc 2", "dealloc 1"}));
}

TEST_F(ObjcMemory, PoolsOfAThreadAreItsOwnAndDrainWhenItEnds)
{
    void* mine = objc_autoreleasePoolPush();
    std::thread([] {
        objc_autoreleasePoolPush();
        objc_autorelease(TrackedClass::make(1));
    }).join();
    EXPECT_EQ(log(), (Log{"dealloc 1"}));
    objc_autoreleasePoolPop(mine);
    EXPECT_EQ(log(), (Log{"dealloc 1"}));

    // With no pool in place the object is leaked, not released.
    id orphan = nil;
    std::thread([&orphan] { orphan = objc_autorelease(TrackedClass::make(2)); }).join();
    EXPECT_EQ(log(), (Log{"dealloc 1"}));
    objc_release(orphan);
}

} // namespace
