// Finding a picture file's format: each reader is tried from where the stream stood.
#include <Mirra/Picture.h>

#include <Vosk/MemoryStream.h>

#include <gtest/gtest.h>

#include "PictureFiles.h"

namespace {

using namespace PictureFiles;
using Orvo::Mirra::Picture;

TEST(PictureReadDetect, EachFormatIsFoundFromTheStreamsPosition)
{
    Pixels src{5, 3, std::vector<uint32_t>(15, 0xFF336699u)};
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"PNG", writePNG(src, {6, 8, false, false, 0})},
        {"JPEG", writeJPEG(src, {})},
        {"TGA",
         [] {
             // TGA stores blue, green, red, so 0xFF336699 is written as 0x99, 0x66, 0x33. The
             // picture has one colour, which makes the row order irrelevant.
             Bytes t = tgaHeader(2, 5, 3, 24, 0);
             for (int i = 0; i < 15; ++i)
                 t.insert(t.end(), {0x99, 0x66, 0x33});
             return t;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Bytes before the file: the readers start, and are rewound to, where the stream stands.
        Bytes data{'j', 'u', 'n', 'k', '!', '!', '!'};
        data.insert(data.end(), c.file.begin(), c.file.end());
        Orvo::Vosk::MemoryStream stream;
        stream.getMemoryStorage().init(Orvo::Vosk::IStorage::eAccessRead, data.data(), data.size());
        // Seven is the length of the bytes put in front. A reader that rewound to the start of the
        // storage would meet those instead of the file.
        stream.getStorage()->seek64(7, Orvo::Vosk::IStorage::eSeekSet);
        Picture picture;
        ASSERT_TRUE(picture.readDetect(stream, Picture::eOrientationVertical, true));
        ASSERT_EQ(picture.getWidth(), 5);
        ASSERT_EQ(picture.getHeight(), 3);
        // Index 14 is the last of the 15 pixels, so the data must have been read to its end. The
        // green channel may be off by 2 for the lossy JPEG.
        EXPECT_NEAR(int(picture.getData()[14] >> 8 & 0xFF), 0x66, 2);
    }
}

TEST(PictureReadDetect, OtherDataAndStreamsWithoutStorageAreRefused)
{
    Picture picture;
    // Zeros carry no signature of a format; the next line tries a stream with no bytes at all.
    EXPECT_FALSE(readBytes(picture, &Picture::readDetect, Bytes(64, 0), true));
    EXPECT_FALSE(readBytes(picture, &Picture::readDetect, {}, true));
    Orvo::Vosk::Stream noStorage;
    EXPECT_FALSE(picture.readDetect(noStorage, Picture::eOrientationVertical, true));
}

TEST(PictureReadDetect, EverySeedFileOfTheFuzzerIsAPicture)
{
    // A seed that the readers refuse would exercise little beyond their first checks. The files
    // have no names, so a failure reports the size.
    for (const Bytes& file : seedFiles()) {
        Picture picture;
        EXPECT_TRUE(readBytes(picture, &Picture::readDetect, file, true)) << file.size() << " bytes";
    }
}

} // namespace
