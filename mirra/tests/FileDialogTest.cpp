// The file dialog: how it sets up the open and save panels and what it makes of the answer, with
// the panels answered by the headless display.
#include <Mirra/FileDialog.h>
#include <OrvoPlatform/HeadlessDisplay.h>
#include <Vosk/FileTypeManager.h>

#include <boost/filesystem/path.hpp>
#include <gtest/gtest.h>

namespace {

using Orvo::Mirra::FileDialog;
using orvo::platform::display::FilePanelAnswer;
using orvo::platform::headless::HeadlessDisplay;
using Orvo::Vosk::FileName;
using Orvo::Vosk::FileTypeManager;

class FileDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FileTypeManager::init());
        display().reset();
    }
    void TearDown() override
    {
        display().reset();
        FileTypeManager::deInit();
    }
    static HeadlessDisplay& display() { return HeadlessDisplay::current(); }
    const orvo::platform::display::FilePanelModel& shownPanel() const
    {
        return display().shownFilePanels().back().panel;
    }
};

TEST_F(FileDialogTest, CancelledOrUnknownActionsGiveNothing)
{
    FileDialog dialog;
    EXPECT_FALSE(dialog.doModal(FileDialog::kOpenFile, nullptr)) << "unanswered: cancelled";
    EXPECT_EQ(FileName::eModeUnset, dialog.getFileName().getMode());
    EXPECT_FALSE(dialog.doModal(static_cast<FileDialog::eFileAction>(3), nullptr));
    EXPECT_EQ(1u, display().shownFilePanels().size()) << "action 3 shows nothing";
}

TEST_F(FileDialogTest, AnOpenedFileComesBackWithItsType)
{
    FileDialog dialog;
    dialog.setCaption("Open Sample");
    dialog.setFileTypeGroups({FileTypeManager::getStdGroup(FileTypeManager::eStdGroupAll)});
    display().answerNextFilePanel(FilePanelAnswer{true, {"/tmp/take.wav"}});
    ASSERT_TRUE(dialog.doModal(FileDialog::kOpenFile, nullptr));
    EXPECT_EQ("take", dialog.getFileName().getName());
    EXPECT_EQ(FileTypeManager::getStdType(FileTypeManager::eStdWAV), dialog.getFileName().getType());
    EXPECT_EQ("Open Sample", shownPanel().title);
    EXPECT_FALSE(shownPanel().save);
    EXPECT_FALSE(shownPanel().canCreateDirectories);
    EXPECT_TRUE(shownPanel().allowedFileTypes.empty()) << "all files: no filter";
    EXPECT_TRUE(shownPanel().allowsOtherFileTypes);
}

TEST_F(FileDialogTest, ASaveDialogStartsBesideItsInitialFile)
{
    FileDialog dialog;
    dialog.setInitialFileOrDirectory(FileName(boost::filesystem::path("/tmp/presets/live.aif")));
    dialog.setFileTypeGroups({FileTypeManager::getStdGroup(FileTypeManager::eStdGroupAudio)});
    display().answerNextFilePanel(FilePanelAnswer{true, {"/tmp/presets/studio.aif"}});
    ASSERT_TRUE(dialog.doModal(FileDialog::kSaveFile, nullptr));
    EXPECT_TRUE(shownPanel().save);
    EXPECT_EQ("/tmp/presets", shownPanel().directory);
    EXPECT_EQ("live.aif", shownPanel().nameFieldValue);
    EXPECT_FALSE(shownPanel().allowedFileTypes.empty());
    EXPECT_FALSE(shownPanel().allowsOtherFileTypes);
    EXPECT_EQ("studio", dialog.getFileName().getName());
}

TEST_F(FileDialogTest, AChosenFolderIsADirectory)
{
    FileDialog dialog;
    display().answerNextFilePanel(FilePanelAnswer{true, {"/tmp"}});
    ASSERT_TRUE(dialog.doModal(FileDialog::kChooseFolder, nullptr));
    EXPECT_EQ(FileTypeManager::getStdType(FileTypeManager::eStdDirectory), dialog.getFileName().getType());
    EXPECT_EQ("Choose", shownPanel().prompt);
    EXPECT_TRUE(shownPanel().canChooseDirectories);
    EXPECT_FALSE(shownPanel().canChooseFiles);
    EXPECT_FALSE(shownPanel().allowsMultipleSelection);
}

} // namespace
