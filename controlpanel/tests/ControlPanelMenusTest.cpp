// The control panel's menu bar as the headless display shows it, with the manuals found beside
// the application.
#include <gtest/gtest.h>

#include <AppKit/NSApplication.h>
#include <OrvoPlatform/HeadlessDisplay.h>
#include <OrvoTesting/TemporaryFolderTest.h>
#include <OrvoTesting/VirtualTime.h>
#include <Vosk/FileTypeManager.h>

#include <fstream>

#include "Commands.h"
#include "ControlPanelMenus.h"

namespace {

namespace fs = std::filesystem;
using orvo::platform::display::MenuItemModel;
using orvo::platform::headless::HeadlessDisplay;

// The fixture's tests read the menu back from the headless display rather than from the HMenuBar,
// so they check what the application really passed on.
class ControlPanelMenusTest : public orvo_test::TemporaryFolderTest {
protected:
    // The manuals' search needs the core library's file types.
    void SetUp() override
    {
        TemporaryFolderTest::SetUp();
        Orvo::Vosk::FileTypeManager::init();
    }
    void TearDown() override
    {
        // The application object is shared by the whole process, so a menu left set here would
        // still be there for the next test.
        msg<void>(NSApp, sel("setMainMenu:"), static_cast<id>(nullptr));
        orvo_test::runUntilIdle();
        TemporaryFolderTest::TearDown();
    }

    // The menu bar built with `manuals`, as the display holds it.
    static std::vector<MenuItemModel> show(const std::vector<fs::path>& manuals)
    {
        Orvo::Mirra::HMenuBar bar;
        bar.create();
        buildMenuBar(bar, manuals);
        // The setter has to take its own reference before the release below gives up this one; in
        // the other order the menu could be freed before the application holds it.
        msg<void>(NSApplication::sharedApplication(), sel("setMainMenu:"), bar.getNSMenu());
        objc_release(bar.getNSMenu()); // the application holds it now, as the program leaves it
        orvo_test::runUntilIdle();
        return HeadlessDisplay::current().mainMenu().items;
    }

    // Flattens one level only; submenus are not followed. Separators become "-", so a comparison
    // also checks where they stand.
    static std::vector<std::string> titles(const std::vector<MenuItemModel>& items)
    {
        std::vector<std::string> out;
        for (const MenuItemModel& item : items)
            out.push_back(item.separator ? "-" : item.title);
        return out;
    }
};

TEST_F(ControlPanelMenusTest, MenusWithoutManualsHaveNoOpenManual)
{
    EXPECT_TRUE(findHelpDocuments(m_root / "Documentation").empty()) << "no folder";
    const std::vector<MenuItemModel> bar = show({});
    // Fatal on a mismatch, because the checks below index items 1 to 3.
    ASSERT_EQ(bar.size(), 4u);
    EXPECT_EQ(titles({bar[1], bar[2], bar[3]}), (std::vector<std::string>{"File", "View", "Help"}));
    EXPECT_EQ(titles(bar[1].submenu),
              (std::vector<std::string>{"Enable auto start on login", "Hide Window on Startup"}));
    EXPECT_EQ(bar[1].submenu[0].tag, CmdToggleAutostart);
    EXPECT_EQ(titles(bar[2].submenu), std::vector<std::string>{"Show Tooltips"});
    // About moves to the application menu.
    EXPECT_EQ(titles(bar[3].submenu),
              (std::vector<std::string>{"-", "Visit Kessa on the web", "Visit the Knowledge Base"}));
}

TEST_F(ControlPanelMenusTest, ManualsAreListedByNameUpToTheirLastId)
{
    const fs::path folder = m_root / "Documentation";
    fs::create_directories(folder);
    // All three files get the same PDF header, so notes.txt can only be left out for its name; "a
    // Manual.PDF" shows that the extension's case does not matter.
    for (const char* name : {"b Guide.pdf", "a Manual.PDF", "notes.txt"})
        std::ofstream(folder / name) << "%PDF-1.4\n";
    std::vector<fs::path> manuals = findHelpDocuments(folder);
    ASSERT_EQ(manuals, (std::vector<fs::path>{folder / "a Manual.PDF", folder / "b Guide.pdf"}));

    // The submenu is copied before the temporary vector from show() dies; a reference would
    // dangle.
    const std::vector<MenuItemModel> help = show(manuals)[3].submenu;
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(help[0].title, "Open Manual");
    ASSERT_EQ(help[0].submenu.size(), 2u);
    EXPECT_EQ(help[0].submenu[0].title, "a Manual.PDF");
    EXPECT_EQ(help[0].submenu[0].tag, CmdOpenManual);
    EXPECT_EQ(help[0].submenu[1].title, "b Guide.pdf");
    // A tag is CmdOpenManual plus the manual's index in the list, so the second one has + 1.
    EXPECT_EQ(help[0].submenu[1].tag, CmdOpenManual + 1);

    // With the two above this makes 27 PDFs, m100.pdf to m124.pdf being new. The list is cut at
    // kMaxManuals, which keeps the highest tag at CmdOpenManual + kMaxManuals - 1.
    for (int i = 0; i < 25; ++i)
        std::ofstream(folder / ("m" + std::to_string(100 + i) + ".pdf")) << "%PDF-1.4\n";
    manuals = findHelpDocuments(folder);
    EXPECT_EQ(manuals.size(), kMaxManuals) << "no manual takes a status-bar command's id";
}

TEST(ControlPanelWebPages, PagesAreOnTheMakersSite)
{
    // rfind from position 0 can match only at the very start, so 0 means the prefix is there.
    EXPECT_EQ(productPageURL().rfind("http://", 0), 0u);
    // Both expected endings are 11 characters long. On a shorter address the unsigned subtraction
    // would wrap and substr would throw.
    EXPECT_EQ(productPageURL().substr(productPageURL().size() - 11), "/pelluminfo");
    EXPECT_EQ(knowledgeBaseURL().substr(knowledgeBaseURL().size() - 11), "/knowledge/");
}

} // namespace
