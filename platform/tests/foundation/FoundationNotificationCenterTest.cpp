// NSNotificationCenter with observers made at run time: matching, order, removal during a post,
// ownership and posting from several threads.
#include <Foundation/NSNotificationCenter.h>
#include <objc/runtime.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drives the default notification centre with observers whose class is built at run time, then
// checks what they noted. A post reaches `observe:`, which appends a Call to g_calls and then runs
// the action stored for that observer in g_actions, while `count:` only bumps an atomic. dealloc
// adds the label to g_deallocated, which shows when an observer was really freed. These globals
// and the centre outlive a single test, so the fixture unregisters and releases its observers and
// then empties the containers.
struct Call {
    std::string observer;
    std::string name;
    // Stored without a retain, so object and userInfo serve for comparing pointers while the test
    // still owns the objects.
    id object;
    id userInfo;
    std::thread::id thread;
};

// Guards g_calls, g_deallocated and the lookup in g_actions inside the observers' methods. Test
// bodies read the containers without it, which holds only while no other thread is posting or
// releasing observers.
std::mutex g_mutex;
std::vector<Call> g_calls;
// What an observer does after noting its call, by observer.
std::map<id, std::function<void()>> g_actions;
std::atomic<int> g_threadCalls{0};
std::vector<std::string> g_deallocated; // labels of observers freed

// Finds the ivar's offset through the object's own class and returns a reference into the object,
// so the same call reads and sets the label. Only the pointer is stored: the text must outlive the
// observer, as string literals do.
const char*& labelOf(id observer)
{
    return *reinterpret_cast<const char**>(
        reinterpret_cast<char*>(observer) +
        ivar_getOffset(class_getInstanceVariable(object_getClass(observer), "label")));
}

// Observers with a label; `observe:` notes the call, `count:` only counts (for the thread test).
Class observerClass()
{
    // A class name can be registered only once, so the class is built in a static initialiser,
    // which C++ also runs just once when several threads arrive together.
    static const Class s_class = [] {
        Class cls = objc_allocateClassPair(objc_getClass("NSObject"), "NotificationCenterTestObserver", 0);
        // The alignment is given as a power of two: 3 means 2^3 = 8 bytes, right for a 64-bit
        // pointer. Ivars can only be added before the class is registered.
        class_addIvar(cls, "label", sizeof(const char*), 3, "*");
        objc::addMethod(
            cls, sel("observe:"), +[](id self, SEL, NSNotification* notification) {
                // The action is copied out under the lock and run after it is let go. An action
                // may lead to another `observe:` or to a dealloc, and both take this same
                // non-recursive mutex.
                std::function<void()> action;
                {
                    std::lock_guard<std::mutex> lock(g_mutex);
                    NSString* name = notification->name();
                    g_calls.push_back({labelOf(self), name ? name->UTF8String() : "", notification->object(),
                                       NSNotificationUserInfo::userInfo(notification),
                                       std::this_thread::get_id()});
                    auto it = g_actions.find(self);
                    if (it != g_actions.end())
                        action = it->second;
                }
                if (action)
                    action();
            });
        objc::addMethod(
            cls, sel("count:"), +[](id, SEL, NSNotification*) { ++g_threadCalls; });
        // The send to super needs the class that implements this dealloc. A lambda turned into a
        // plain function pointer cannot capture cls, but it can use a static.
        static Class s_self = cls;
        objc::addMethod(
            cls, sel("dealloc"), +[](id self, SEL op) {
                {
                    std::lock_guard<std::mutex> lock(g_mutex); // the thread test's observers go on theirs
                    // The label is copied before the send to super, which frees the memory it is
                    // read from.
                    g_deallocated.push_back(labelOf(self));
                }
                msgSuper<void>(s_self, self, op);
            });
        objc_registerClassPair(cls);
        return cls;
    }();
    return s_class;
}

id makeObserver(const char* label)
{
    // `new` hands the caller one reference, which the caller must release.
    id observer = msg<id>(observerClass(), sel("new"));
    labelOf(observer) = label;
    return observer;
}

std::vector<std::string> observersCalled()
{
    std::vector<std::string> names;
    for (const Call& call : g_calls)
        names.push_back(call.observer);
    return names;
}

class NotificationCenter : public ::testing::Test {
protected:
    // Unregisters before releasing, because the centre does not retain observers and would keep a
    // dangling pointer. The containers are cleared last: the releases above add to g_deallocated,
    // and the actions capture locals of a test body that has already ended.
    void TearDown() override
    {
        for (id observer : observers) {
            center->removeObserver(observer);
            objc_release(observer);
        }
        g_calls.clear();
        g_actions.clear();
        g_deallocated.clear();
    }

    // Makes an observer that the fixture owns; a test must not release it itself, since TearDown
    // does.
    id observer(const char* label)
    {
        observers.push_back(makeObserver(label));
        return observers.back();
    }

    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    std::vector<id> observers;
    id pool = msg<id>(msg<id>(objc_getClass("NSAutoreleasePool"), sel("alloc")), sel("init"));
    // The destructor runs after TearDown, so autoreleased objects stay alive until every tracked
    // observer is unregistered.
    ~NotificationCenter() override { msg<void>(pool, sel("drain")); }
};

TEST_F(NotificationCenter, ObserversMatchedByNameAndObjectAreCalledInTheOrderTheyRegistered)
{
    id thing = observer("thing"); // any object will do as the sender
    id other = observer("other");
    // nil for the name or the object matches anything. "Ping" from thing therefore reaches four of
    // these five registrations, and only "Pong" is left out.
    center->addObserver(observer("by name"), sel("observe:"), NSSTR("Ping"), nil);
    center->addObserver(observer("by object"), sel("observe:"), nil, thing);
    center->addObserver(observer("by both"), sel("observe:"), NSSTR("Ping"), thing);
    center->addObserver(observer("any"), sel("observe:"), nil, nil);
    center->addObserver(observer("other name"), sel("observe:"), NSSTR("Pong"), nil);

    center->postNotificationName(NSSTR("Ping"), thing);
    EXPECT_EQ(observersCalled(), (std::vector<std::string>{"by name", "by object", "by both", "any"}));
    EXPECT_EQ(g_calls[0].name, "Ping");
    EXPECT_EQ(g_calls[0].object, thing);
    EXPECT_EQ(g_calls[0].userInfo, nil);
    EXPECT_EQ(g_calls[0].thread, std::this_thread::get_id());

    g_calls.clear();
    center->postNotificationName(NSSTR("Ping"), other);
    EXPECT_EQ(observersCalled(), (std::vector<std::string>{"by name", "any"}));

    // A name made at run time matches by its text.
    g_calls.clear();
    // Posted without a sender, so "by object", which asks for thing, is not called.
    center->postNotificationName(NSString::stringWithUTF8String("Pong"), nil);
    EXPECT_EQ(observersCalled(), (std::vector<std::string>{"any", "other name"}));
}

TEST_F(NotificationCenter, UserInfoAndPreparedNotificationsReachTheObservers)
{
    id details = observer("details");
    center->addObserver(observer("a"), sel("observe:"), NSSTR("Info"), nil);

    center->postNotificationName(NSSTR("Info"), nil, details);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].userInfo, details);

    NSNotification* prepared = NSNotificationUserInfo::notificationWithName(NSSTR("Info"), details, details);
    // One reference from `new`, one as the notification's object and one as its user info make 3.
    EXPECT_EQ(msg<NSUInteger>(details, sel("retainCount")), 3u) << "object and user info are retained";
    center->postNotification(prepared);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[1].object, details);
    EXPECT_EQ(g_calls[1].userInfo, details);
    EXPECT_EQ(NSNotificationUserInfo::userInfo(NSNotification::notificationWithName(NSSTR("Info"), nil)),
              nil);
}

TEST_F(NotificationCenter, RemovalTakesAllOrTheMatchingRegistrationsOfOneObserver)
{
    id thing = observer("thing");
    id a = observer("a");
    id b = observer("b");
    for (id o : {a, b}) {
        center->addObserver(o, sel("observe:"), NSSTR("One"), nil);
        center->addObserver(o, sel("observe:"), NSSTR("Two"), thing);
        center->addObserver(o, sel("observe:"), NSSTR("Two"), nil);
    }
    // Takes only a's registration for "Two" from thing. Its "Two" from any sender remains, so the
    // post calls a once and b twice.
    center->removeObserver(a, NSSTR("Two"), thing);
    center->postNotificationName(NSSTR("Two"), thing);
    EXPECT_EQ(observersCalled(), (std::vector<std::string>{"a", "b", "b"}));

    g_calls.clear();
    // With name and object both nil, every registration of b goes. After the next line a keeps
    // only "Two" from any sender, so of the two posts only the second is heard.
    center->removeObserver(b, nil, nil);
    center->removeObserver(a, NSSTR("One"), nil);
    center->postNotificationName(NSSTR("One"), nil);
    center->postNotificationName(NSSTR("Two"), thing);
    EXPECT_EQ(observersCalled(), (std::vector<std::string>{"a"}));

    g_calls.clear();
    center->removeObserver(a);
    center->postNotificationName(NSSTR("Two"), nil);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(NotificationCenter, ObserverRemovedDuringAPostBeforeItsTurnIsNotCalledAndOneAddedWaits)
{
    id first = observer("first");
    id second = observer("second");
    id late = observer("late");
    g_actions[first] = [&] {
        center->removeObserver(second);
        center->addObserver(late, sel("observe:"), NSSTR("Go"), nil);
        center->removeObserver(first); // itself, while it is being called
    };
    center->addObserver(first, sel("observe:"), NSSTR("Go"), nil);
    center->addObserver(second, sel("observe:"), NSSTR("Go"), nil);

    center->postNotificationName(NSSTR("Go"), nil);
    EXPECT_EQ(observersCalled(), (std::vector<std::string>{"first"}));
    // g_calls was not cleared, so the list holds both posts: "first" from the first, "late" from
    // the second.
    center->postNotificationName(NSSTR("Go"), nil);
    EXPECT_EQ(observersCalled(), (std::vector<std::string>{"first", "late"}));
}

TEST_F(NotificationCenter, RegistrationDoesNotRetainTheObserverButACallKeepsItAlive)
{
    // Made outside the fixture because its action gives up the only reference; TearDown would
    // release it a second time.
    id observerOne = makeObserver("released inside its call");
    center->addObserver(observerOne, sel("observe:"), NSSTR("Bye"), nil);
    EXPECT_EQ(msg<NSUInteger>(observerOne, sel("retainCount")), 1u);
    g_actions[observerOne] = [&] {
        center->removeObserver(observerOne);
        objc_release(observerOne); // the centre's hold keeps it until the call returns
    };
    id staying = observer("staying");
    center->addObserver(staying, sel("observe:"), NSSTR("Bye"), nil);
    center->postNotificationName(NSSTR("Bye"), nil);
    EXPECT_EQ(observersCalled(), (std::vector<std::string>{"released inside its call", "staying"}));
    // The centre lets go of what it held for each call.
    EXPECT_EQ(g_deallocated, (std::vector<std::string>{"released inside its call"}));
    EXPECT_EQ(msg<NSUInteger>(staying, sel("retainCount")), 1u);
}

TEST_F(NotificationCenter, ThreadsMayRegisterAndPostAtOnceAndDeliveryIsOnThePostingThread)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    id steady = observer("steady");
    center->addObserver(steady, sel("count:"), NSSTR("Busy"), nil);
    g_threadCalls = 0;

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this] {
            // Uses makeObserver, since the fixture's observer() would change its vector from
            // several threads without a lock.
            id mine = makeObserver("transient");
            for (int round = 0; round < kRounds; ++round) {
                center->addObserver(mine, sel("count:"), NSSTR("Other"), nil);
                center->postNotificationName(NSSTR("Busy"), nil);
                center->removeObserver(mine);
            }
            objc_release(mine);
        });
    for (std::thread& thread : threads)
        thread.join();
    // 4 threads times 200 rounds give 800 calls. The transient observers listen for "Other", which
    // nobody posts.
    EXPECT_EQ(g_threadCalls.load(), kThreads * kRounds) << "only the steady observer hears \"Busy\"";

    center->addObserver(observer("main"), sel("observe:"), NSSTR("Where"), nil);
    std::thread::id poster;
    std::thread thread([&] {
        void* threadPool = objc_autoreleasePoolPush(); // for the observer's UTF8String
        poster = std::this_thread::get_id();
        center->postNotificationName(NSSTR("Where"), nil);
        objc_autoreleasePoolPop(threadPool);
    });
    thread.join();
    // `count:` adds nothing to g_calls, so the 800 earlier calls leave it empty before this post.
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].thread, poster);
}

} // namespace
