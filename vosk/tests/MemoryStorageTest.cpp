// Tests memory storages: windows on caller bytes and own buffers that grow.
#include "Vosk/MemoryStorage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Orvo::Vosk;

TEST(MemoryStorageTest, ReadsStopAtTheEndOfTheWindow)
{
    char bytes[4] = {'a', 'b', 'c', 'd'};
    char out[10] = {};
    MemoryStorage storage;
    storage.init(IStorage::eAccessRead, bytes, sizeof bytes);

    // Asking for more than is left gets the rest and is an error, not end of file.
    EXPECT_EQ(storage.read(out, 10), 4u);
    EXPECT_EQ(storage.getState(), IStorage::eStateError);
    EXPECT_EQ(std::string(out, 4), "abcd");
    EXPECT_EQ(storage.read(out, 1), 0u); // refused in state 3

    storage.seek64(0, IStorage::eSeekSet);
    EXPECT_EQ(storage.read(out, 4), 4u);
    EXPECT_EQ(storage.getState(), IStorage::eStateEndOfFile);
    EXPECT_EQ(storage.read(out, 1), 0u);
    EXPECT_EQ(storage.getState(), IStorage::eStateError);
}

TEST(MemoryStorageTest, SeekTakesTheStateOfTheNewPosition)
{
    char bytes[10] = {};
    struct Case {
        int64_t start;
        int64_t off;
        int mode;
        int64_t pos;
        int state;
    } cases[] = {
        {0, 4, 0, 4, IStorage::eStateGood},   {0, 10, 0, 10, IStorage::eStateEndOfFile},
        {0, 11, 0, 0, IStorage::eStateError}, {0, -1, 0, 0, IStorage::eStateError},
        {4, 2, 1, 6, IStorage::eStateGood},   {4, -5, 1, 4, IStorage::eStateError},
        {4, -3, 2, 7, IStorage::eStateGood},  {4, 0, 2, 10, IStorage::eStateEndOfFile},
        {4, 1, 2, 4, IStorage::eStateError},  {10, 3, 7, 10, IStorage::eStateEndOfFile}, // re-validates
        {4, 3, 7, 4, IStorage::eStateGood},
    };
    for (const Case& c : cases) {
        MemoryStorage storage;
        storage.init(IStorage::eAccessRead, bytes, sizeof bytes);
        storage.seek64(c.start, IStorage::eSeekSet);
        storage.seek64(c.off, static_cast<IStorage::eSeekMode>(c.mode));
        EXPECT_EQ(storage.getPos64(), c.pos) << c.start << " " << c.off << " " << c.mode;
        EXPECT_EQ(storage.getState(), c.state) << c.start << " " << c.off << " " << c.mode;
    }
}

TEST(MemoryStorageTest, ClosedStorageStaysClosed)
{
    MemoryStorage storage;
    char out[1];
    storage.seek64(0, IStorage::eSeekSet);
    EXPECT_FALSE(storage.isOpen());
    EXPECT_EQ(storage.getPos64(), -1);
    EXPECT_EQ(storage.read(out, 1), 0u);
}

TEST(MemoryStorageTest, WindowOnCallerBytesNeverGrows)
{
    char bytes[4] = {};
    MemoryStorage storage;
    storage.init(IStorage::eAccessReadWrite, bytes, sizeof bytes);
    storage.seek64(2, IStorage::eSeekSet);
    EXPECT_EQ(storage.write("xyz", 3), 2u);
    EXPECT_EQ(storage.getState(), IStorage::eStateError);
    EXPECT_EQ(std::string(bytes, 4), std::string("\0\0xy", 4));
}

TEST(MemoryStorageTest, OwnBufferGrowsByStepOrFactor)
{
    struct Case {
        uint64_t step;
        float factor;
        size_t firstWrite;
        uint64_t lengthAfterSecond;
    } cases[] = {
        {8, 0.0f, 3, 16}, // rounded up to the step
        {0, 2.0f, 3, 9},  // 3, then +6 reaches 9 >= 6 + 3
        {0, 0.25f, 3, 9}, // 3 * 0.25 < 1: grows to the needed size instead of looping
        {0, 0.5f, 0, 6},  // from an empty buffer
    };
    const std::string text = "abcdefghi";
    for (const Case& c : cases) {
        MemoryStorage storage;
        storage.initGrowable(IStorage::eAccessReadWrite, c.step, c.factor);
        EXPECT_EQ(storage.write(text.data(), c.firstWrite), c.firstWrite);
        EXPECT_EQ(storage.write(text.data() + c.firstWrite, 6), 6u);
        EXPECT_EQ(storage.getLength(), c.lengthAfterSecond) << c.step << " " << c.factor;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(storage.getData()), c.firstWrite + 6),
                  text.substr(0, c.firstWrite + 6));
        EXPECT_NE(storage.getState(), IStorage::eStateError);
    }
}

TEST(MemoryStorageTest, OwnBufferWithoutGrowthRefusesToGrow)
{
    MemoryStorage storage;
    storage.initGrowable(IStorage::eAccessReadWrite, 0, 0.0f);
    EXPECT_EQ(storage.write("ab", 2), 0u);
    EXPECT_EQ(storage.getState(), IStorage::eStateError);
}
