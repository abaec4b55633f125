// NSObject's delayed and main-thread performing.
#include <AppKit/NSApplication.h>
#include <Foundation/NSRunLoop.h>
#include <Foundation/NSThread.h>
#include <objc/runtime.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OrvoTesting/VirtualTime.h"

namespace {

using namespace std::chrono_literals;
using orvo_test::advanceBy;
using orvo_test::runUntilIdle;
using orvo_test::ScopedVirtualTime;

// Objects may be freed on another thread, so notes are taken under a lock.
std::mutex g_logMutex;
// Filled through note(); tests read it directly, at points where no other thread can still be
// adding to it.
std::vector<std::string> g_log;

void note(std::string entry)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.push_back(std::move(entry));
}

// The cast only serves to send UTF8String, so it works for real strings and for the objects from
// makeArgument alike.
std::string textOf(id object)
{
    return object ? ((NSString*)object)->UTF8String() : "nil";
}

// A receiver made at run time: note: notes its argument (a string) in g_log; ping takes none.
// dealloc notes "dealloc <name>" with the class name.
Class makeReceiverClass()
{
    // Each call needs a class name not yet registered, hence the counter. It is a plain int, so
    // classes are made on the main thread, before a test starts another one.
    static int s_counter = 0;
    std::string name = "FoundationPerformTestReceiver" + std::to_string(++s_counter);
    Class cls = objc_allocateClassPair(objc_getClass("NSObject"), name.c_str(), 0);
    objc::addMethod(
        cls, sel("note:"), +[](id, SEL, id text) { note("note: " + textOf(text)); });
    objc::addMethod(
        cls, sel("ping"), +[](id, SEL) { note("ping"); });
    objc::addMethod(
        cls, sel("dealloc"), +[](id self, SEL op) {
            note("dealloc receiver");
            // Passing the object's own class is enough because nothing subclasses the receiver; in
            // a subclass this would send dealloc to the same method again.
            msgSuper<void>(object_getClass(self), self, op);
        });
    objc_registerClassPair(cls);
    return cls;
}

// A string whose dealloc notes "dealloc <text>": a subclass of NSObject that answers UTF8String.
id makeArgument(const char* text)
{
    static Class s_class = [] {
        Class cls = objc_allocateClassPair(objc_getClass("NSObject"), "FoundationPerformTestArgument", 0);
        class_addIvar(cls, "text", sizeof(const char*), 3, "*");
        objc::addMethod(
            cls, sel("UTF8String"), +[](id self, SEL) {
                // Returns the stored pointer itself, so the text given to makeArgument must
                // outlive the object.
                return *reinterpret_cast<const char**>(
                    reinterpret_cast<char*>(self) +
                    ivar_getOffset(class_getInstanceVariable(object_getClass(self), "text")));
            });
        objc::addMethod(
            cls, sel("isEqual:"), +[](id self, SEL, id other) -> BOOL {
                // Equality goes by text, which lets a cancel request match an argument that is a
                // different object.
                return other && textOf(self) == textOf(other) ? YES : NO;
            });
        objc::addMethod(
            cls, sel("dealloc"), +[](id self, SEL op) {
                // Must come before the send to super, because textOf reads the ivar of the object
                // about to be freed.
                note("dealloc " + textOf(self));
                msgSuper<void>(object_getClass(self), self, op);
            });
        objc_registerClassPair(cls);
        return cls;
    }();
    id argument = msg<id>(s_class, sel("new"));
    *reinterpret_cast<const char**>(reinterpret_cast<char*>(argument) +
                                    ivar_getOffset(class_getInstanceVariable(s_class, "text"))) = text;
    return argument;
}

class FoundationPerform : public ::testing::Test {
protected:
    // Clearing at the start also drops the dealloc notes that the previous test's last releases
    // left behind.
    void SetUp() override { g_log.clear(); }
};

TEST_F(FoundationPerform, DelayedPerformWaitsOutAModalRunWhileAMainThreadPerformRunsInIt)
{
    ScopedVirtualTime time;
    id receiver = msg<id>(makeReceiverClass(), sel("new"));
    id delayed = makeArgument("delayed");
    id onMain = makeArgument("on main");
    // Even with a delay of zero the perform is queued for the loop, not run inside this call.
    NSDelayedPerforming::performSelector(receiver, sel("note:"), delayed, 0.0);
    NSThreadPerformAdditions::performSelectorOnMainThread(receiver, sel("note:"), onMain, NO);
    objc_release(delayed);
    objc_release(onMain);
    objc_release(receiver); // the requests hold receiver and arguments now
    EXPECT_TRUE(g_log.empty()) << "neither runs inside the asking call";

    // Runs only the modal-panel mode. The main-thread perform is served there, while the delayed
    // one stays queued although its delay is long over.
    CFRunLoopRunInMode((CFStringRef)NSModalPanelRunLoopMode, 0.5, false);
    EXPECT_EQ(g_log, (std::vector<std::string>{"note: on main", "dealloc on main"}));

    // The delayed request was the last to hold the receiver, so the receiver is freed after the
    // argument, once that request has run.
    runUntilIdle();
    EXPECT_EQ(g_log, (std::vector<std::string>{"note: on main", "dealloc on main", "note: delayed",
                                               "dealloc delayed", "dealloc receiver"}));
}

TEST_F(FoundationPerform, CancellingPicksRequestsByTargetOrBySelectorAndEqualArgument)
{
    ScopedVirtualTime time;
    id receiver = msg<id>(makeReceiverClass(), sel("new"));
    id other = msg<id>(makeReceiverClass(), sel("new"));
    id one = makeArgument("one");
    id two = makeArgument("two");
    NSDelayedPerforming::performSelector(receiver, sel("note:"), one, 1.0);
    NSDelayedPerforming::performSelector(receiver, sel("note:"), two, 1.0);
    NSDelayedPerforming::performSelector(receiver, sel("ping"), nil, 1.0);
    NSDelayedPerforming::performSelector(other, sel("note:"), one, 2.0);

    // An equal argument, not the same object, cancels the first request only.
    id alsoOne = makeArgument("one");
    // Matches the request with "one" and leaves "two" and the ping. The other target's request
    // also has an equal argument but is not touched.
    NSDelayedPerforming::cancelPreviousPerformRequests(receiver, sel("note:"), alsoOne);
    objc_release(alsoOne);
    advanceBy(1s);
    // "dealloc one" comes from releasing alsoOne above; the first argument is still held by the
    // test. The other target's request is due at 2 s and has not run yet.
    EXPECT_EQ(g_log, (std::vector<std::string>{"dealloc one", "note: two", "ping"}));

    g_log.clear();
    NSDelayedPerforming::performSelector(receiver, sel("ping"), nil, 1.0);
    // Without a selector, all requests of this target go, here the new ping.
    NSDelayedPerforming::cancelPreviousPerformRequests(receiver);
    // Moves the clock from 1 s to 3 s, past both the cancelled ping and the other target's request
    // at 2 s.
    advanceBy(2s);
    EXPECT_EQ(g_log, (std::vector<std::string>{"note: one"})) << "only the other target's request ran";

    for (id object : {receiver, other, one, two})
        objc_release(object);
}

TEST_F(FoundationPerform, CancellingFindsAnEqualStringArgument)
{
    ScopedVirtualTime time;
    id receiver = msg<id>(makeReceiverClass(), sel("new"));
    // Two separately created strings with the same text, so only a comparison by content can match
    // them.
    CFStringRef asked = CFStringCreateWithCString(nullptr, "channel 2", kCFStringEncodingUTF8);
    CFStringRef cancelled = CFStringCreateWithCString(nullptr, "channel 2", kCFStringEncodingUTF8);
    NSDelayedPerforming::performSelector(receiver, sel("note:"), (id)asked, 1.0);
    NSDelayedPerforming::cancelPreviousPerformRequests(receiver, sel("note:"), (id)cancelled);
    advanceBy(1s);
    EXPECT_EQ(g_log, (std::vector<std::string>{})) << "an equal string, not the same object";
    for (CFTypeRef object : {CFTypeRef(asked), CFTypeRef(cancelled), CFTypeRef(receiver)})
        CFRelease(object);
}

TEST_F(FoundationPerform, MainThreadPerformFromAnotherThreadWakesTheLoopAndKeepsItsObjectsAlive)
{
    // Real clock: the main loop waits in poll until the other thread's post wakes it.
    Class receiverClass = makeReceiverClass();
    std::thread poster([receiverClass] {
        id receiver = msg<id>(receiverClass, sel("new"));
        id argument = makeArgument("from another thread");
        NSThreadPerformAdditions::performSelectorOnMainThread(receiver, sel("note:"), argument, NO);
        // After these two releases only the pending request can keep the argument and receiver
        // alive.
        objc_release(argument);
        objc_release(receiver);
    });
    // Returns after the first source handled; 10 seconds is only the limit for a wake-up that
    // never comes, and the result would then differ.
    CFRunLoopRunResult result = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10.0, true);
    // The perform may run before the poster has released its own references, so the log is
    // complete only after the join.
    poster.join();
    runUntilIdle();
    EXPECT_EQ(result, kCFRunLoopRunHandledSource);
    EXPECT_EQ(g_log, (std::vector<std::string>{"note: from another thread", "dealloc from another thread",
                                               "dealloc receiver"}));
}

TEST_F(FoundationPerform, WaitingMainThreadPerformRunsAtOnceOnTheMainThreadAndBlocksAnotherThread)
{
    id receiver = msg<id>(makeReceiverClass(), sel("new"));
    // On the main thread a waiting perform cannot wait for the loop, which this thread would have
    // to run itself; it is called directly.
    NSThreadPerformAdditions::performSelectorOnMainThread(receiver, sel("ping"), nil, YES);
    EXPECT_EQ(g_log, (std::vector<std::string>{"ping"}));

    // The waiting thread returns only after the main thread ran the perform.
    size_t notesWhenReturned = 0;
    std::thread waiter([&] {
        NSThreadPerformAdditions::performSelectorOnMainThread(receiver, sel("ping"), nil, YES);
        std::lock_guard<std::mutex> lock(g_logMutex);
        notesWhenReturned = g_log.size();
    });
    // The main thread must run its loop here, or the waiter would block and the join below would
    // never return.
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10.0, true);
    waiter.join();
    // One ping from the direct call and one from the waiter's request; 1 would mean that the
    // waiter came back too early.
    EXPECT_EQ(notesWhenReturned, 2u);
    EXPECT_TRUE(NSThread::isMainThread());
    objc_release(receiver);
}

} // namespace
