// Tests streams: reading and writing in either byte order, and short reads.
#include "Vosk/Stream.h"
#include "Vosk/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Orvo::Vosk;

TEST(StreamTest, ReadsInTheChosenByteOrder)
{
    unsigned char bytes[] = {0x01, 0x02, 0x03, 0x04, 0xFE, 0x02, 0x00};
    for (const int order : {1, 0, 2}) {
        MemoryStream stream;
        stream.getMemoryStorage().init(IStorage::eAccessRead, bytes, sizeof bytes);
        stream.setByteOrder(static_cast<Endian::eByteOrder>(order));
        const bool swapped = order != Endian::eLittleEndian;
        EXPECT_EQ(stream.readU32(), swapped ? 0x01020304u : 0x04030201u) << order;
        stream.getStorage()->seek64(0, IStorage::eSeekSet);
        EXPECT_EQ(stream.readU16(), swapped ? 0x0102 : 0x0201) << order;
        stream.getStorage()->seek64(0, IStorage::eSeekSet);
        EXPECT_EQ(stream.readS32(), swapped ? 0x01020304 : 0x04030201) << order;
        EXPECT_EQ(stream.readS8(), -2);
        EXPECT_TRUE(stream.readBoolean()); // 0x02
        EXPECT_FALSE(stream.readBoolean());
    }
}

TEST(StreamTest, WritesInTheChosenByteOrder)
{
    unsigned char bytes[10] = {};
    MemoryStream stream;
    stream.getMemoryStorage().init(IStorage::eAccessReadWrite, bytes, sizeof bytes);
    stream.writeU32(0x04030201u);
    stream.setByteOrder(Endian::eBigEndian);
    stream.writeS32(-2);
    stream.writeBoolean(true);
    stream.writeBoolean(false);
    const unsigned char expected[10] = {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFE, 0x01, 0x00};
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
}

TEST(StreamTest, ShortReadGivesZeroAndTheStorageShowsTheError)
{
    unsigned char bytes[] = {0xAA, 0xBB, 0xCC};
    MemoryStream stream;
    stream.getMemoryStorage().init(IStorage::eAccessRead, bytes, sizeof bytes);
    EXPECT_EQ(stream.readU32(), 0u);
    EXPECT_EQ(stream.getStorage()->getState(), IStorage::eStateError);

    stream.getMemoryStorage().init(IStorage::eAccessRead, bytes, sizeof bytes);
    stream.getStorage()->seek64(2, IStorage::eSeekSet);
    EXPECT_EQ(stream.readU16(), 0u);
    EXPECT_EQ(stream.readU8(), 0u);

    Stream unattached;
    EXPECT_EQ(unattached.readU32(), 0u);
    EXPECT_FALSE(unattached.readBoolean());
    EXPECT_EQ(unattached.readRaw(bytes, 1), 0u);
    unattached.writeU32(1); // nothing to write to
}
