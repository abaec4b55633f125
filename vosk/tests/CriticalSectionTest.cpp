// Tests critical sections: the pool, recursive entry and serialised threads.
#include "Vosk/CriticalSection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Vosk/RegularAllocator.h"

using Orvo::Vosk::CriticalSection;

namespace {

// Prepares the critical-section pool for one test and releases it afterwards.
class CriticalSectionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CriticalSection::staticInit()); }
    void TearDown() override { CriticalSection::staticDeInit(); }
};

void awaitWaiters(const CriticalSection& section, int count)
{
    while (_semaphore_waiter_count(section.semaphore()) < count)
        std::this_thread::yield();
}

TEST_F(CriticalSectionTest, StaticInitPreparesThePoolOnce)
{
    auto& heap = CriticalSection::s_heap;
    EXPECT_TRUE(heap.isStarted());
    EXPECT_EQ(32u, heap.objectSize());
    EXPECT_EQ(40u * 40 + 56, heap.bytesHeld());
    EXPECT_EQ(80u, heap.nextPacketSlots());

    CriticalSection* a = CriticalSection::create();
    CriticalSection* b = CriticalSection::create();
    EXPECT_NE(a, b);
    EXPECT_NE(0u, a->semaphore());
    EXPECT_NE(a->semaphore(), b->semaphore());
    EXPECT_TRUE(CriticalSection::staticInit()) << "a second call keeps the prepared pool";
    EXPECT_EQ(1u, heap.packetCount());
    CriticalSection::destroy(a);
    CriticalSection::destroy(b);
    CriticalSection::destroy(nullptr);

    CriticalSection::staticDeInit();
    EXPECT_FALSE(heap.isStarted());
    EXPECT_EQ(0u, heap.packetCount());
    CriticalSection::staticDeInit(); // twice is harmless
    ASSERT_TRUE(CriticalSection::staticInit());
}

TEST_F(CriticalSectionTest, RecursiveEnterNeedsAsManyLeaves)
{
    CriticalSection* section = CriticalSection::create();
    section->enter();
    section->enter();
    section->enter();
    EXPECT_EQ(3u, section->recursionCount());
    EXPECT_TRUE(section->isOwnedByCurrentThread());

    std::atomic<bool> entered{false};
    std::thread other([&] {
        section->enter();
        entered = true;
        section->leave();
    });
    awaitWaiters(*section, 1);
    section->leave();
    section->leave();
    EXPECT_EQ(1, _semaphore_waiter_count(section->semaphore())) << "an inner leave must not signal";
    EXPECT_FALSE(entered.load());
    section->leave();
    other.join();
    EXPECT_TRUE(entered.load());
    EXPECT_FALSE(section->isOwnedByCurrentThread());
    CriticalSection::destroy(section);
}

TEST_F(CriticalSectionTest, AWaitingThreadGetsTheLockAtTheOwnersLastLeave)
{
    CriticalSection* section = CriticalSection::create();
    section->enter();
    bool ownedByOther = false;
    std::thread other([&] {
        section->enter();
        ownedByOther = section->isOwnedByCurrentThread() && section->recursionCount() == 1;
        section->leave();
    });
    awaitWaiters(*section, 1);
    EXPECT_TRUE(section->isOwnedByCurrentThread());
    section->leave();
    other.join();
    EXPECT_TRUE(ownedByOther);
    section->enter(); // free again, uncontended
    section->leave();
    CriticalSection::destroy(section);
}

TEST_F(CriticalSectionTest, SerialisesThreads)
{
    CriticalSection* section = CriticalSection::create();
    constexpr int kThreads = 4;
    constexpr int kRounds = 5000;
    long counter = 0; // guarded by the section only
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                section->enter();
                if (i % 4 == 0) {
                    section->enter();
                    ++counter;
                    section->leave();
                }
                ++counter;
                section->leave();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(kThreads * (kRounds + kRounds / 4), counter);
    CriticalSection::destroy(section);
}

} // namespace
