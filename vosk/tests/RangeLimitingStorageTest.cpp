// Tests range-limiting storages: seeks, reads and writes inside the window.
#include "Vosk/RangeLimitingStorage.h"
#include "Vosk/MemoryStorage.h"

#include <gtest/gtest.h>

#include <string>

using namespace Orvo::Vosk;

namespace {

// A window (offset 100, length 50) on 300 bytes whose value is their position modulo 256.
struct Window {
    unsigned char bytes[300];
    MemoryStorage inner;
    RangeLimitingStorage window;

    explicit Window(uint64_t length = 50)
    {
        for (int i = 0; i < 300; ++i)
            bytes[i] = static_cast<unsigned char>(i);
        inner.init(IStorage::eAccessReadWrite, bytes, sizeof bytes);
        window.init(&inner, false, 100, length);
        window.seek64(0, IStorage::eSeekSet);
    }
};

} // namespace

TEST(RangeLimitingStorageTest, SeeksAreRelativeToTheWindow)
{
    struct Case {
        int64_t off;
        int mode;
        int64_t innerPos;
        int state;
    } cases[] = {
        {0, 2, 150, IStorage::eStateEndOfFile}, // the window's end
        {10, 2, 140, IStorage::eStateGood},     // a positive offset counts back from the end
        {51, 2, 100, IStorage::eStateError},    {20, 0, 120, IStorage::eStateGood},
        {60, 0, 160, IStorage::eStateError},                                        // beyond the window
        {-1, 0, 100, IStorage::eStateError},    {-1, 1, 99, IStorage::eStateError}, // before the window
        {5, 7, 100, IStorage::eStateGood},                                          // other modes do not move
    };
    for (const Case& c : cases) {
        Window w;
        w.window.seek64(c.off, static_cast<IStorage::eSeekMode>(c.mode));
        EXPECT_EQ(w.inner.getPos64(), c.innerPos) << c.off << " " << c.mode;
        EXPECT_EQ(w.window.getState(), c.state) << c.off << " " << c.mode;
    }
}

TEST(RangeLimitingStorageTest, ReadsAndWritesStayInsideTheWindow)
{
    Window w;
    unsigned char out[100] = {};
    w.window.seek64(40, IStorage::eSeekSet);
    EXPECT_EQ(w.window.getPos64(), 40);
    EXPECT_EQ(w.window.read(out, 100), 10u);
    EXPECT_EQ(out[0], 140);
    EXPECT_EQ(out[9], 149);
    EXPECT_EQ(w.window.getState(), IStorage::eStateGood); // a read leaves the window's state alone
    EXPECT_EQ(w.window.read(out, 1), 0u);

    w.window.seek64(45, IStorage::eSeekSet);
    EXPECT_EQ(w.window.write("0123456789", 10), 5u);
    EXPECT_EQ(w.bytes[150], 150); // the byte after the window is untouched

    w.inner.seek64(10, IStorage::eSeekSet);
    EXPECT_EQ(w.window.getPos64(), -1);
    EXPECT_EQ(w.window.read(out, 1), 0u);
}

TEST(RangeLimitingStorageTest, WindowWithoutLengthHasNoUpperLimit)
{
    Window w(0);
    unsigned char out[300];
    EXPECT_EQ(w.window.read(out, 300), 200u);
    EXPECT_EQ(out[199], 43); // byte 299
    w.window.seek64(0, IStorage::eSeekEnd);
    EXPECT_EQ(w.inner.getPos64(), 300);
    EXPECT_EQ(w.window.getPos64(), 200);
    EXPECT_EQ(w.window.getState(), IStorage::eStateEndOfFile);
}
