// Coded events posted as notifications, from the main thread and from others, delivered to the
// registered target on the main thread.
#include <Foundation/NSNotificationCenter.h>
#include <Mirra/AsyncEventTarget.h>
#include <Mirra/DragDropEventData.h>
#include <objc/message.h>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "OrvoTesting/VirtualTime.h"

namespace {

using Orvo::Mirra::AsyncEventTargetImpl;
using Orvo::Mirra::EventData;
using Orvo::Mirra::EventTarget;
using orvo_test::runUntilIdle;

// What a sender in any module does: a notification object carrying code and destination, handed
// over to the receiving side with the notification.
id makeAsyncNotification(unsigned code, unsigned destination)
{
    id object = msg<id>(objc_getClass("ComOrvoAsyncNotification"), sel("alloc"));
    return msg<id>(object, sel("initWithCode:andDest:"), code, destination);
}

void post(id object)
{
    NSNotificationCenter::defaultCenter()->postNotificationName(
        NSSTR("ComOrvoAsyncNotificationDispatcherNotification"), object);
}

struct Delivery {
    unsigned code;
    std::thread::id thread;
};

class Destination : public EventTarget {
public:
    bool onEvent(unsigned id, EventData* data) override
    {
        deliveries.push_back({id, std::this_thread::get_id()});
        if (onData)
            onData(data);
        if (onDelivery)
            onDelivery();
        return handles;
    }

    std::vector<Delivery> deliveries;
    bool handles = true;
    std::function<void()> onDelivery;
    std::function<void(EventData*)> onData;
};

class AsyncEventTarget : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(AsyncEventTargetImpl::init(false));
        enroll(7, &destination);
    }
    void TearDown() override
    {
        AsyncEventTargetImpl::deInit();
        runUntilIdle();
        std::lock_guard<std::recursive_mutex> lock(AsyncEventTargetImpl::s_handlesMutex);
        AsyncEventTargetImpl::s_handles.clear();
    }

    static void enroll(unsigned handle, EventTarget* target)
    {
        std::lock_guard<std::recursive_mutex> lock(AsyncEventTargetImpl::s_handlesMutex);
        AsyncEventTargetImpl::s_handles[handle] = target;
    }

    // Posts from a thread of its own and waits until that thread is done.
    static void postFromAnotherThread(id object)
    {
        std::thread poster([object] { post(object); });
        poster.join();
    }

    Destination destination;
    const std::thread::id mainThread = std::this_thread::get_id();
};

TEST_F(AsyncEventTarget, EventFromAnotherThreadReachesItsTargetLaterOnTheMainThread)
{
    id object = makeAsyncNotification(4711, 7);
    objc_retain(object); // to watch it: the dispatcher releases the sender's reference
    postFromAnotherThread(object);
    EXPECT_TRUE(destination.deliveries.empty()) << "not on the posting thread";
    EXPECT_EQ(msg<NSUInteger>(object, sel("retainCount")), 3u) << "kept alive on its way";

    runUntilIdle();
    ASSERT_EQ(destination.deliveries.size(), 1u);
    EXPECT_EQ(destination.deliveries[0].code, 4711u);
    EXPECT_EQ(destination.deliveries[0].thread, mainThread);
    EXPECT_EQ(msg<NSUInteger>(object, sel("retainCount")), 1u);
    objc_release(object);
}

TEST_F(AsyncEventTarget, OnTheMainThreadTheEventIsDeliveredInsideThePost)
{
    post(makeAsyncNotification(12, 7));
    ASSERT_EQ(destination.deliveries.size(), 1u);
    EXPECT_EQ(destination.deliveries[0].code, 12u);

    post(makeAsyncNotification(13, 99)); // nobody registered for 99
    EXPECT_EQ(destination.deliveries.size(), 1u);
}

TEST_F(AsyncEventTarget, DispatchAnswersWhetherARegisteredTargetHandledTheEvent)
{
    EXPECT_TRUE(AsyncEventTargetImpl::dispatchEvent(1, 7));
    destination.handles = false;
    EXPECT_FALSE(AsyncEventTargetImpl::dispatchEvent(2, 7));
    EXPECT_FALSE(AsyncEventTargetImpl::dispatchEvent(3, 8));

    // The table stays usable from inside a delivery (the lock is recursive).
    destination.onDelivery = [] { enroll(8, nullptr); };
    AsyncEventTargetImpl::dispatchEvent(4, 7);
    EXPECT_FALSE(AsyncEventTargetImpl::dispatchEvent(5, 8));
    EXPECT_EQ(destination.deliveries.size(), 3u);
}

TEST_F(AsyncEventTarget, HandlerReadsAZeroFilledRecordOfTheLargestSize)
{
    // The code may be any id, and its handler reads that id's record: every byte of the largest
    // record reads as zero.
    std::vector<unsigned char> seen;
    destination.onData = [&](EventData* data) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(data);
        seen.assign(bytes, bytes + AsyncEventTargetImpl::kScratchRecordSize);
    };
    EXPECT_TRUE(AsyncEventTargetImpl::dispatchEvent(Orvo::Mirra::kEventDragOver, 7));
    EXPECT_EQ(std::vector<unsigned char>(AsyncEventTargetImpl::kScratchRecordSize, 0), seen);
    // The largest record there is, that of the drag-over event, fits.
    EXPECT_LE(sizeof(Orvo::Mirra::DragDropRequestEventData), AsyncEventTargetImpl::kScratchRecordSize);
}

TEST_F(AsyncEventTarget, NotificationWithoutObjectIsDropped)
{
    post(nil);
    postFromAnotherThread(nil);
    runUntilIdle();
    EXPECT_TRUE(destination.deliveries.empty());
}

TEST_F(AsyncEventTarget, EventStillOnItsWayWhenThePlatformStopsIsNotDeliveredButReleased)
{
    id object = makeAsyncNotification(21, 7);
    objc_retain(object);
    postFromAnotherThread(object);
    AsyncEventTargetImpl::deInit(); // releases the dispatcher; the queued perform still holds it
    runUntilIdle();
    EXPECT_TRUE(destination.deliveries.empty());
    EXPECT_EQ(msg<NSUInteger>(object, sel("retainCount")), 1u);

    post(object); // no one listens any more
    EXPECT_TRUE(destination.deliveries.empty());
    objc_release(object);
}

TEST(AsyncEventTargetSkipped, StartWithSkipSetsNothingUp)
{
    Destination destination;
    {
        std::lock_guard<std::recursive_mutex> lock(AsyncEventTargetImpl::s_handlesMutex);
        AsyncEventTargetImpl::s_handles[7] = &destination;
    }
    EXPECT_TRUE(AsyncEventTargetImpl::init(true));
    id object = makeAsyncNotification(1, 7);
    post(object);
    runUntilIdle();
    EXPECT_TRUE(destination.deliveries.empty());
    objc_release(object);
    AsyncEventTargetImpl::deInit();
    std::lock_guard<std::recursive_mutex> lock(AsyncEventTargetImpl::s_handlesMutex);
    AsyncEventTargetImpl::s_handles.clear();
}

} // namespace
