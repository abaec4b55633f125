// Tests the regular allocator: packets, reuse, growth, failures and alignment.
#include "Vosk/RegularAllocator.h"

#include "MessageCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <new>
#include <thread>
#include <vector>

using Orvo::Vosk::DA::RegularAllocator;
using Orvo::Vosk::DETAIL::RegularAllocatorBase;

namespace {

// Bytes at the front of each packet before its slots; 56, as checked in the first test. The
// expected sizes below all follow from it: 4 slots of 40 bytes make a packet of 4 * 40 + 56 = 216.
constexpr size_t kHeader = RegularAllocatorBase::kHeaderSize;

// A heap pool that records the packets it makes and releases, and can refuse new ones.
class RecordingPool : public RegularAllocator {
public:
    // The packets have to go back while this class is still whole. In the base destructor the
    // virtual call would no longer reach the override here, nor could it use the members.
    ~RecordingPool() override { stop(); }

    std::vector<size_t> made;        // sizes of the packets made, in order
    size_t released = 0;             // packets handed back
    bool refuse = false;             // the heap refuses every packet
    std::function<void()> onRelease; // runs inside deallocatePacket, under the pool's lock

    // True only if the calling thread holds the lock; another thread's hold does not count.
    bool lockHeldHere() const { return m_lock.isOwnedByCurrentThread(); }

protected:
    void* allocatePacket(size_t size) override
    {
        // Refused before anything is recorded, so made lists only the packets that were asked of
        // the heap.
        if (refuse)
            return nullptr;
        made.push_back(size);
        return RegularAllocator::allocatePacket(size);
    }
    void deallocatePacket(void* block) override
    {
        ++released;
        RegularAllocator::deallocatePacket(block);
        // The hook comes last, when the block is already gone, and may call back into the pool.
        if (onRelease)
            onRelease();
    }
};

// Returns the objects in the order they were handed out, which the tests on slot order rely on.
// The pool must have been started for objects of 32 bytes.
std::vector<void*> allocateMany(RegularAllocator& pool, size_t count)
{
    std::vector<void*> objects;
    for (size_t i = 0; i < count; ++i)
        objects.push_back(pool.allocate(32));
    return objects;
}

void deallocateAll(RegularAllocator& pool, std::vector<void*>& objects)
{
    for (void* object : objects)
        pool.deallocate(object);
    // Cleared so that the same pointers cannot be given back a second time.
    objects.clear();
}

TEST(RegularAllocator, StartsWithTheOwnersConfiguration)
{
    struct Case {
        size_t first, most;
    } cases[] = {{8192, 0x666666}, {40, 512}}; // the region pool, the critical-section pool
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        RecordingPool pool;
        EXPECT_FALSE(pool.isStarted());
        EXPECT_STREQ("?", pool.trackerName());
        ASSERT_TRUE(pool.start(32, c.first, c.most));
        EXPECT_TRUE(pool.isStarted());
        EXPECT_EQ(32u, pool.objectSize());
        EXPECT_EQ(40u, pool.slotSize());
        EXPECT_EQ(56u, kHeader);
        // The first packet is made by start itself, before any allocation. With 40 slots it is 40
        // * 40 + 56 = 1656 bytes, and the next one is planned at twice as many slots.
        EXPECT_EQ(std::vector<size_t>{c.first * 40 + 56}, pool.made);
        EXPECT_EQ(c.first * 40 + 56, pool.bytesHeld());
        EXPECT_EQ(2 * c.first, pool.nextPacketSlots());
        EXPECT_EQ(c.first, pool.largestPacketSlots());

        // The second call returns true but changes nothing: the object size stays 32 and no packet
        // is added.
        EXPECT_TRUE(pool.start(64, 1, 1)) << "a started pool keeps its configuration";
        EXPECT_EQ(32u, pool.objectSize());
        EXPECT_EQ(1u, pool.made.size());
    }
}

TEST(RegularAllocator, HandsOutFromTheEndOfAPacketAndReusesTheLastFreedFirst)
{
    RecordingPool pool;
    pool.start(32, 4, 8);
    std::vector<void*> objects = allocateMany(pool, 4);
    // Slots are 40 bytes apart and taken from the end of the packet, so each object lies 40 bytes
    // below the one before.
    for (size_t i = 1; i < objects.size(); ++i)
        EXPECT_EQ(static_cast<char*>(objects[i - 1]) - 40, objects[i]);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(objects[0]) % alignof(void*));

    // Freed in the order 1, 3 and handed out again as 3, 1: the last one freed comes first.
    // Afterwards all four are in use again, so each can be freed once at the end.
    pool.deallocate(objects[1]);
    pool.deallocate(objects[3]);
    EXPECT_EQ(objects[3], pool.allocate(32));
    EXPECT_EQ(objects[1], pool.allocate(32));
    EXPECT_EQ(1u, pool.packetCount());
    deallocateAll(pool, objects);
}

// Slots never handed out stay as the heap gave them, so a large first packet costs no pages until
// its objects are used; freed slots and the untouched rest still come back in order.
TEST(RegularAllocator, LeavesSlotsNeverHandedOutUnwritten)
{
    class PatternPool : public RegularAllocator {
    public:
        ~PatternPool() override { stop(); }
        unsigned char* block = nullptr;

    protected:
        void* allocatePacket(size_t size) override
        {
            void* packet = RegularAllocator::allocatePacket(size);
            // Marks the packet before the pool sees it, so any byte the pool writes later stands
            // out.
            std::memset(packet, 0xA5, size);
            // Keeps the address of the first packet only; the test makes a second one further
            // down.
            if (!block)
                block = static_cast<unsigned char*>(packet);
            return packet;
        }
    };
    constexpr size_t kSlots = 64;
    PatternPool pool;
    ASSERT_TRUE(pool.start(32, kSlots, kSlots));
    std::vector<void*> objects = allocateMany(pool, 3);
    // One object goes back and comes out again, so the check below also covers a slot reused while
    // most of the packet is still untouched.
    pool.deallocate(objects[1]);
    EXPECT_EQ(objects[1], pool.allocate(32));

    const unsigned char* lowest =
        static_cast<unsigned char*>(objects[2]) - RegularAllocatorBase::kObjectOffset;
    const unsigned char* firstSlot = pool.block + kHeader;
    // Three of 64 slots are used, from the top down, so 61 slots of 40 bytes, 2440 bytes, lie
    // between the header and the lowest used slot.
    EXPECT_EQ(size_t(kSlots - 3) * 40, size_t(lowest - firstSlot));
    EXPECT_TRUE(std::all_of(firstSlot, lowest, [](unsigned char byte) { return byte == 0xA5; }));

    // The rest of the packet, then a second packet.
    std::vector<void*> rest = allocateMany(pool, kSlots - 3);
    // The first of these objects lies one slot below the lowest used one, the next two slots
    // below, and so on down to the slot right after the header.
    for (size_t i = 0; i < rest.size(); ++i)
        EXPECT_EQ(lowest - (i + 1) * 40 + RegularAllocatorBase::kObjectOffset, rest[i]);
    EXPECT_EQ(firstSlot + RegularAllocatorBase::kObjectOffset, rest.back());
    EXPECT_EQ(1u, pool.packetCount());
    // The packet is full at this point, so a slot given back has to be found again before a new
    // packet is made. Only the allocation after it needs the second packet.
    pool.deallocate(rest.back());
    EXPECT_EQ(rest.back(), pool.allocate(32));
    void* second = pool.allocate(32);
    EXPECT_EQ(2u, pool.packetCount());
    pool.deallocate(second);
    deallocateAll(pool, rest);
    deallocateAll(pool, objects);
}

TEST(RegularAllocator, GrowsByDoublingAndReleasesEmptyLaterPackets)
{
    RecordingPool pool;
    pool.start(32, 8192, 0x666666);
    std::vector<void*> first = allocateMany(pool, 8192);
    EXPECT_EQ(1u, pool.packetCount());

    // The first packet is used up by its 8192 objects, so this one forces the pool to grow.
    void* item8193 = pool.allocate(32);
    ASSERT_EQ(2u, pool.made.size());
    EXPECT_EQ(16384u * 40 + 56, pool.made[1]) << "the 8193rd item comes from a packet of 16384";
    EXPECT_EQ(2u, pool.packetCount());
    EXPECT_EQ(32768u, pool.nextPacketSlots());
    EXPECT_EQ(16384u, pool.largestPacketSlots());

    pool.deallocate(item8193);
    EXPECT_EQ(1u, pool.released) << "the emptied second packet is released";
    EXPECT_EQ(1u, pool.packetCount());
    EXPECT_EQ(8192u * 40 + 56, pool.bytesHeld());
    // The plan had gone up to 32768. With the second packet released it drops back to 16384, the
    // largest size made so far, so repeated filling and emptying at this edge does not inflate the
    // sizes.
    EXPECT_EQ(16384u, pool.nextPacketSlots()) << "the next packet repeats the largest size";

    // This object is left in use on purpose: its packet stays, which is why two packets are
    // counted at the end although the first one is empty.
    pool.allocate(32);
    EXPECT_EQ(16384u * 40 + 56, pool.made.back());

    deallocateAll(pool, first);
    EXPECT_EQ(1u, pool.released) << "the first packet stays even when empty";
    EXPECT_EQ(2u, pool.packetCount());
}

TEST(RegularAllocator, PacketSizesDoubleUpToTheMost)
{
    RecordingPool pool;
    pool.start(32, 40, 512);
    // One object more than six packets hold, so that a seventh is made. The sizes double from 40
    // to 320; the next would be 640 and is cut to 512, and then stays there.
    std::vector<void*> objects = allocateMany(pool, 40 + 80 + 160 + 320 + 512 + 512 + 1);
    std::vector<size_t> slots;
    for (size_t size : pool.made)
        slots.push_back((size - kHeader) / 40);
    EXPECT_EQ((std::vector<size_t>{40, 80, 160, 320, 512, 512, 512}), slots);
    deallocateAll(pool, objects);
    EXPECT_EQ(1u, pool.packetCount());
    EXPECT_EQ(40u * 40 + 56, pool.bytesHeld());
}

TEST(RegularAllocator, NullDeallocateChangesNothing)
{
    RecordingPool pool;
    pool.deallocate(nullptr); // not even a started pool is needed
    pool.start(32, 2, 4);
    void* object = pool.allocate(32);
    pool.deallocate(nullptr);
    EXPECT_EQ(1u, pool.packetCount());
    EXPECT_EQ(0u, pool.released);
    // Two slots are in the first packet and one is taken. Had the null call put the used slot
    // back, it would come out again here.
    EXPECT_NE(object, pool.allocate(32)) << "no slot was returned";
}

TEST(RegularAllocator, ThrowsBadAllocWhenNoPacketCanBeMadeAndLeavesTheLock)
{
    RecordingPool pool;
    pool.start(32, 2, 4);
    std::vector<void*> objects = allocateMany(pool, 2);
    pool.refuse = true;
    // The exception must not leave the lock held, as no other thread could use the pool after
    // that.
    EXPECT_THROW(pool.allocate(32), std::bad_alloc);
    EXPECT_FALSE(pool.lockHeldHere());
    pool.refuse = false;
    // The failure leaves no trace: once the heap gives memory again, the same call makes the
    // second packet.
    objects.push_back(pool.allocate(32));
    EXPECT_EQ(2u, pool.packetCount());
    deallocateAll(pool, objects);

    RecordingPool single;
    single.start(32, 2, 4, RegularAllocatorBase::kOnePacketOnly);
    std::vector<void*> two = allocateMany(single, 2);
    // In this mode allocNewPacket returns null although the heap is not refusing, and allocate
    // turns that null into bad_alloc.
    EXPECT_EQ(nullptr, single.allocNewPacket());
    EXPECT_THROW(single.allocate(32), std::bad_alloc);
    deallocateAll(single, two);

    RecordingPool late;
    late.refuse = true;
    EXPECT_FALSE(late.start(32, 2, 4)) << "the first packet was refused";
    // A false result from start does not mean that the pool is stopped. It keeps its
    // configuration, and the packet is made later, when one is needed.
    EXPECT_TRUE(late.isStarted());
    late.refuse = false;
    late.deallocate(late.allocate(32)); // the first allocation makes it
    EXPECT_EQ(1u, late.packetCount());
}

TEST(RegularAllocator, Align32ModeStartsSlotsOnA32ByteBoundary)
{
    RecordingPool pool;
    pool.start(32, 4, 8, RegularAllocatorBase::kAlign32);
    // 24 spare bytes are added, the most that is needed to move a start that is a multiple of 8 up
    // to a multiple of 32.
    EXPECT_EQ(std::vector<size_t>{4 * 40 + 56 + 24}, pool.made);
    std::vector<void*> objects = allocateMany(pool, 4);
    // Objects come from the top down, so the fourth of four lies in the packet's first slot. With
    // slots of 40 bytes the ones after it do not all fall on such a boundary.
    uintptr_t firstSlot = reinterpret_cast<uintptr_t>(objects.back()) - RegularAllocatorBase::kObjectOffset;
    EXPECT_EQ(0u, firstSlot % 32);
    // A fifth object brings a second packet into play; it is released again below, so the bytes
    // held are back at one padded packet.
    objects.push_back(pool.allocate(32));
    deallocateAll(pool, objects);
    EXPECT_EQ(4u * 40 + 56 + 24, pool.bytesHeld());
}

TEST(RegularAllocator, StopReleasesEveryPacketAndAllowsARestart)
{
    RecordingPool pool;
    pool.start(32, 2, 4);
    std::vector<void*> objects = allocateMany(pool, 7); // packets of 2, 4 and 4
    ASSERT_EQ(3u, pool.packetCount());
    // All seven objects are still in use. stop takes their memory back without waiting for them,
    // so the pointers must not be used or freed after this.
    pool.stop();
    EXPECT_FALSE(pool.isStarted());
    EXPECT_EQ(3u, pool.released);
    EXPECT_EQ(0u, pool.packetCount());
    EXPECT_EQ(0u, pool.bytesHeld());
    pool.stop(); // a stopped pool stays stopped

    // After a stop the configuration is open again, unlike a second start of a running pool. The
    // new slot is 16 + 8 = 24 bytes.
    ASSERT_TRUE(pool.start(16, 3, 3));
    EXPECT_EQ(24u, pool.slotSize());
    pool.deallocate(pool.allocate(16));
}

TEST(RegularAllocator, OddObjectSizesKeepObjectsPointerAligned)
{
    RecordingPool pool;
    pool.start(13, 3, 3);
    // 13 is rounded up to 16, the next multiple of 8, and 8 bytes come on top, so consecutive
    // objects stay aligned for a pointer.
    EXPECT_EQ(8u + 16u, pool.slotSize());
    std::vector<void*> objects = allocateMany(pool, 3);
    for (void* object : objects)
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(object) % alignof(void*));
    deallocateAll(pool, objects);
}

TEST(RegularAllocator, TheLockHolderMayUseThePoolAgain)
{
    RecordingPool pool;
    // One slot in every packet, so the second object has a packet of its own and freeing it
    // releases that packet.
    pool.start(32, 1, 1);
    void* keep = pool.allocate(32); // fills the first packet
    void* second = pool.allocate(32);
    void* nested = nullptr;
    bool heldInside = false;
    // The allocation runs on the thread that already holds the lock, so it would wait for itself
    // if the lock could not be entered twice.
    pool.onRelease = [&] {
        heldInside = pool.lockHeldHere();
        nested = pool.allocate(32); // inside the deallocation that releases the second packet
    };
    pool.deallocate(second);
    // The hook has to go before the nested object is freed, since that releases a packet too and
    // would run it again. It also refers to locals that are destroyed before the pool is.
    pool.onRelease = nullptr;
    EXPECT_TRUE(heldInside);
    EXPECT_NE(nullptr, nested);
    EXPECT_FALSE(pool.lockHeldHere());
    pool.deallocate(nested);
    pool.deallocate(keep);
}

TEST(RegularAllocator, ThreadsShareAPoolWithoutSharingObjects)
{
    RecordingPool pool;
    pool.start(32, 16, 64);
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::atomic<int> corrupted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            std::vector<unsigned char*> held;
            for (int round = 0; round < kRounds; ++round) {
                auto* object = static_cast<unsigned char*>(pool.allocate(32));
                // Each thread fills its objects with its own number, 1 to 4. If two threads were
                // given the same slot, the count of matching bytes would fall below 32.
                std::memset(object, t + 1, 32);
                held.push_back(object);
                if (round % 3 == 2) { // keep some, give back others, so packets come and go
                    for (unsigned char* old : held) {
                        if (std::count(old, old + 32, static_cast<unsigned char>(t + 1)) != 32)
                            ++corrupted;
                        pool.deallocate(old);
                    }
                    held.clear();
                }
            }
            // 2000 rounds are 666 groups of three and two left over, which are given back here.
            for (unsigned char* old : held)
                pool.deallocate(old);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, corrupted.load());
    EXPECT_EQ(1u, pool.packetCount()) << "every later packet emptied and went back";
}

using RegularAllocatorDeathTest = ::testing::Test;

TEST_F(RegularAllocatorDeathTest, UsingAPoolThatIsNotStartedIsAnAssertion)
{
    // Runs the test program afresh for each death check instead of only forking, which matters in
    // a process where other tests start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RecordingPool pool;
    // The comma expression runs in the child: messages are first sent to stderr, where googletest
    // looks for the expected text, and then the call fails its assertion and ends with status 1.
    EXPECT_EXIT((writeMessagesToStderr(), pool.allocate(32)), ::testing::ExitedWithCode(1),
                "allocate from a pool that is not started");
    // The pointer is set 8 bytes into the array, so there is real memory in front of the object as
    // there would be in a slot.
    char object[48] = {};
    EXPECT_EXIT((writeMessagesToStderr(), pool.deallocate(object + 8)), ::testing::ExitedWithCode(1),
                "deallocate to a pool that is not started");
}

} // namespace
