// The status-bar menu's entries for each state of the window and the application, and the manual
// ids that never reach the status-bar commands.
#include <gtest/gtest.h>

#include <Mirra/StatusBarMenu.h>

#include "Commands.h"
#include "SystemTray.h"

namespace {

using Orvo::Mirra::StatusBarMenu;

TEST(SystemTrayTest, FirstEntryFollowsWhetherTheWindowCanReallyBeHidden)
{
    struct Case {
        bool visible, active;
        const char* title;
        int command;
    };
    // Shown but inactive includes an application hidden from its own menu: show brings it back.
    const Case cases[] = {{true, true, "Hide Control Panel", CmdHideWindow},
                          {true, false, "Show Control Panel", CmdShowWindow},
                          {false, true, "Show Control Panel", CmdShowWindow},
                          {false, false, "Show Control Panel", CmdShowWindow}};
    StatusBarMenu& menu = *StatusBarMenu::get();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "visible " << c.visible << ", active " << c.active);
        fillSystemTray(menu, c.visible, c.active);
        const auto& items = menu.getItems();
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(items[0].title, c.title);
        EXPECT_EQ(items[0].commandId, c.command);
        EXPECT_TRUE(items[1].separator);
        EXPECT_EQ(items[2].title, "Quit");
        EXPECT_EQ(items[2].commandId, CmdQuit);
        EXPECT_EQ(menu.getDefaultCommandID(), CmdShowWindow);
    }
    menu.removeAllItems();
}

TEST(SystemTrayTest, ManualIdsStopBeforeTheStatusBarCommands)
{
    EXPECT_EQ(kMaxManuals, 20u);
    struct Case {
        int command;
        std::size_t manuals;
        int index;
    };
    const Case cases[] = {{CmdOpenManual, 2, 0},        {CmdOpenManual + 1, 2, 1},
                          {CmdOpenManual + 2, 2, -1},   {CmdOpenManual + 19, 25, 19},
                          {CmdShowWindow, 25, -1},      {CmdQuit, 25, -1},
                          {CmdTrayAboutToShow, 25, -1}, {CmdVisitKnowledgeBase, 25, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(manualIndexOfCommand(c.command, c.manuals), c.index) << c.command << " of " << c.manuals;
}

} // namespace
