// Tests the file type manager: the built-in table, registrations and type detection.
#include "Vosk/FileTypeManager.h"

#include <gtest/gtest.h>

#include "FileTestSupport.h"
#include "Vosk/FileName.h"

namespace {

using Orvo::Vosk::FileName;
using Orvo::Vosk::FileTypeDescr;
using Orvo::Vosk::FileTypeManager;

class FileTypeManagerTest : public file_test::FileTest {
protected:
    static FileTypeDescr* std(FileTypeManager::eStdFileType type)
    {
        return FileTypeManager::getStdType(type);
    }
};

TEST_F(FileTypeManagerTest, BuiltInTable)
{
    FileTypeDescr* jpeg = std(FileTypeManager::eStdJPEG);
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->getName(), "JPEG File");
    EXPECT_EQ(jpeg->getPluralName(), "JPEG Files");
    EXPECT_EQ(jpeg->getExtensions(), (std::vector<std::string>{"jpeg", "jpg", "jpe", "jfif", "jif"}));
    ASSERT_NE(jpeg->getGroup(), nullptr);
    EXPECT_EQ(jpeg->getGroup()->getName(), "JPEG File");
    EXPECT_EQ(jpeg->getGroup()->getTypes(), (std::vector<const FileTypeDescr*>{jpeg}));
    EXPECT_EQ(std(FileTypeManager::eStdWAV)->getMacMagics(),
              (std::vector<Orvo::Vosk::FileTypeMacMagic>{0x57415645, 0x57415620, 0x2E574156}));

    auto audio = FileTypeManager::getStdGroup(FileTypeManager::eStdGroupAudio);
    EXPECT_EQ(audio->getPluralName(), "Audio Files");
    EXPECT_EQ(audio->getTypes(), (std::vector<const FileTypeDescr*>{std(FileTypeManager::eStdWAV),
                                                                    std(FileTypeManager::eStdAIFF),
                                                                    std(FileTypeManager::eStdSD2)}));
    EXPECT_TRUE(FileTypeManager::getStdGroup(FileTypeManager::eStdGroupBitmap)->getTypes().empty());
    EXPECT_NE(FileTypeManager::getStdGroup(FileTypeManager::eStdGroupBitmap),
              std(FileTypeManager::eStdBitmap)->getGroup());
    EXPECT_EQ(FileTypeManager::getGroupDescrFor(nullptr), std(FileTypeManager::eStdUnknown)->getGroup());
    // A second init changes nothing.
    EXPECT_TRUE(FileTypeManager::init());
    EXPECT_EQ(std(FileTypeManager::eStdJPEG), jpeg);
}

TEST_F(FileTypeManagerTest, UniqueTypesByExtensionAndCode)
{
    EXPECT_EQ(FileTypeManager::getUniqueTypeForExtension("JPG"), std(FileTypeManager::eStdJPEG));
    EXPECT_EQ(FileTypeManager::getUniqueTypeForExtension("aiff"), std(FileTypeManager::eStdAIFF));
    EXPECT_EQ(FileTypeManager::getUniqueTypeForExtension("txt"), std(FileTypeManager::eStdUnknown));
    EXPECT_EQ(FileTypeManager::getUniqueTypeForExtension("*"), nullptr); // three types claim it

    EXPECT_EQ(FileTypeManager::getUniqueTypeForMacMagic(0x57415620), std(FileTypeManager::eStdWAV));
    EXPECT_EQ(FileTypeManager::getUniqueTypeForMacMagic(0x3F3F3F3F), std(FileTypeManager::eStdUnknown));
    EXPECT_EQ(FileTypeManager::getUniqueTypeForMacMagic(0x12345678), std(FileTypeManager::eStdUnknown));
}

TEST_F(FileTypeManagerTest, RegistrationsAreUndoneLastFirst)
{
    EXPECT_EQ(FileTypeManager::registerType("Outside", "Outside", "out", 0x4F555420), nullptr);
    EXPECT_EQ(FileTypeManager::registerGroup("Outside", "Outside"), nullptr);

    FileTypeManager::RegistrationHandle first = FileTypeManager::beginRegister();
    ASSERT_TRUE(first.isValid());
    EXPECT_FALSE(FileTypeManager::beginRegister().isValid()); // one at a time
    FileTypeDescr* wave = FileTypeManager::registerType("Other WAV", "Other WAVs", "wav", 0x4F574156);
    ASSERT_NE(wave, nullptr);
    FileTypeManager::registerExtensionForType("owav", wave);
    FileTypeManager::endRegister(first);
    EXPECT_EQ(FileTypeManager::getUniqueTypeForExtension("wav"), nullptr);
    EXPECT_EQ(FileTypeManager::getUniqueTypeForExtension("OWAV"), wave);

    FileTypeManager::RegistrationHandle second = FileTypeManager::beginRegister();
    FileTypeDescr* pdf = FileTypeManager::registerType("PDF File", "PDF Files", "pdf", 0x50444620);
    FileTypeManager::endRegister(second);
    ASSERT_NE(pdf, nullptr);

    FileTypeManager::RegistrationHandle older = first;
    FileTypeManager::unregister(older); // not the newest: ignored
    EXPECT_TRUE(older.isValid());
    EXPECT_EQ(FileTypeManager::getUniqueTypeForExtension("owav"), wave);

    FileTypeManager::unregister(second);
    EXPECT_FALSE(second.isValid());
    EXPECT_EQ(FileTypeManager::getUniqueTypeForExtension("pdf"), std(FileTypeManager::eStdUnknown));
    FileTypeManager::unregister(first);
    EXPECT_EQ(FileTypeManager::getUniqueTypeForExtension("wav"), std(FileTypeManager::eStdWAV));
    EXPECT_EQ(FileTypeManager::getUniqueTypeForMacMagic(0x4F574156), std(FileTypeManager::eStdUnknown));

    // An open registration cannot be undone until it is ended.
    FileTypeManager::RegistrationHandle open = FileTypeManager::beginRegister();
    FileTypeManager::unregister(open);
    EXPECT_TRUE(open.isValid());
    FileTypeManager::endRegister(open);
    FileTypeManager::unregister(open);
    EXPECT_FALSE(open.isValid());
}

TEST_F(FileTypeManagerTest, AfterDeInitNoDescriptorIsHandedOut)
{
    FileTypeManager::deInit();
    EXPECT_EQ(FileTypeManager::getStdType(FileTypeManager::eStdUnknown), nullptr);
    EXPECT_EQ(FileTypeManager::getUniqueTypeForMacMagic(0x57415645), nullptr);
    EXPECT_EQ(FileTypeManager::getUniqueTypeForExtension("wav"), nullptr);
    write("after.wav");
    EXPECT_EQ(FileName(colon("after.wav")).getType(), nullptr);
    FileTypeManager::init();
    EXPECT_EQ(FileTypeManager::getUniqueTypeForExtension("wav"), std(FileTypeManager::eStdWAV));
}

TEST_F(FileTypeManagerTest, DetermineType)
{
    write("song.WAV");
    makeFolder("folder.wav");
    FileName song(colon("song.WAV"));
    song.setType(nullptr);
    EXPECT_TRUE(FileTypeManager::determineType(song));
    EXPECT_EQ(song.getType(), std(FileTypeManager::eStdWAV));
    EXPECT_FALSE(FileTypeManager::determineType(song)); // unchanged

    FileName missingText(colon("missing.txt"));
    EXPECT_FALSE(FileTypeManager::determineType(missingText));
    FileName missingPNG(colon("missing.png"));
    missingPNG.setType(nullptr);
    EXPECT_TRUE(FileTypeManager::determineType(missingPNG));
    EXPECT_EQ(missingPNG.getType(), std(FileTypeManager::eStdPNG));
    FileName folder(colon("folder.wav"));
    EXPECT_FALSE(FileTypeManager::determineType(folder));
    EXPECT_EQ(folder.getType(), std(FileTypeManager::eStdDirectory));
}

} // namespace
