// Where the X11 back-end opens its pop-up menus: beside what opened them, never over it, wherever on
// the screen that is (a tray in a panel along the bottom or the right edge, a window's menu strip
// near the screen's bottom or right edge).
#include "X11DisplayTestSupport.h"

#include <OrvoTesting/X11Screenshot.h>
#include <OrvoTesting/X11Trayer.h>

#include <X11/keysym.h>

#include <string>

namespace {

using namespace x11_test;

class X11MenuPlacementTest : public X11DisplayTest {};

MenuModel trayMenu(int items)
{
    MenuModel menu;
    MenuItemModel separator;
    separator.separator = true;
    for (int i = 0; i < items; ++i)
        menu.items.push_back(item("Interface " + std::to_string(i + 1), 10 + i));
    menu.items.push_back(item("Show Kessa", 1));
    menu.items.push_back(separator);
    menu.items.push_back(item("Quit", 2));
    return menu;
}

// The tray menu touches its icon on one side and covers none of it, in trayer's panel along the
// bottom and the right edge of the screen: above the icon where it does not fit below, ending at
// the icon's right edge where it does not fit right of it. It stays so once the application
// answers the opening with a longer menu, and a second click beside the first (a user closing it)
// closes it and chooses nothing.
TEST_F(X11MenuPlacementTest, TheTrayMenuOpensBesideItsIconAtEveryEdge)
{
    const struct {
        const char* edge;
        const char* align;
        bool above;    // the menu's bottom at the icon's top, else its top at the icon's bottom
        bool leftward; // the menu's right edge at the icon's, else its left edge at the icon's
    } cases[] = {
        {"bottom", "right", true, true},
        {"bottom", "left", true, false},
        {"right", "left", false, true}, // the top of the right edge
        {"right", "right", true, true}, // its bottom
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("trayer along the ") + c.edge + " edge, at its " + c.align + " end");
        // The icon first: trayer docks it once it announces itself, as when a session starts.
        const StatusItemModel status{"Kessa", "", "", trayMenu(0)};
        m_display->setStatusItem(&status);
        const Window icon = m_display->trayIcon();
        settle();
        orvo_test::X11Trayer trayer(m_driver, s_server->name(), 24, c.edge, c.align);
        if (!trayer.running())
            GTEST_SKIP() << trayer.failure();
        // Docked, and trayer's panel settled on its edge around it.
        Box at, before;
        ASSERT_TRUE(runUntil([&] {
            before = at;
            at = box(icon);
            // Within the panel's border of its edge.
            const bool onEdge = std::string(c.edge) == "bottom" ? at.bottom() >= kScreenHeight - 4
                                                                : at.right() >= kScreenWidth - 4;
            settle();
            return isViewable(icon) && onEdge && at.width >= 16 && at.x == before.x && at.y == before.y;
        })) << "the icon is at "
            << at.x << "," << at.y << " " << at.width << "x" << at.height;
        const std::vector<unsigned long> iconPixels = screenPixels(at);

        auto expectBeside = [&](const Box& menu) {
            EXPECT_FALSE(menu.overlaps(at))
                << "the menu at " << menu.x << "," << menu.y << " " << menu.width << "x" << menu.height
                << " covers the icon at " << at.x << "," << at.y << " " << at.width << "x" << at.height;
            EXPECT_EQ(c.above ? menu.bottom() : menu.y, c.above ? at.y : at.bottom());
            EXPECT_EQ(c.leftward ? menu.right() : menu.x, c.leftward ? at.right() : at.x);
            EXPECT_GE(menu.x, 0);
            EXPECT_GE(menu.y, 0);
            EXPECT_LE(menu.right(), kScreenWidth);
            EXPECT_LE(menu.bottom(), kScreenHeight);
        };
        pointAtRoot(at.x + at.width / 2, at.y + at.height / 2);
        click();
        ASSERT_TRUE(runUntil([&] { return isViewable(m_display->menuPopup(0)); }));
        settle();
        const Box menu = box(m_display->menuPopup(0));
        expectBeside(menu);
        EXPECT_EQ(screenPixels(at), iconPixels) << "the icon does not show whole beside its menu";
        if (std::string(c.edge) == "bottom" && std::string(c.align) == "right")
            orvo_test::writeScreenshot(m_driver, 0,
                                       orvo_test::screenshotFolder() + "/x11-tray-menu-bottom.png");

        // The application answers the opening with more items: the menu grows away from the icon.
        const StatusItemModel longer{"Kessa", "", "", trayMenu(4)};
        m_display->setStatusItem(&longer);
        settle();
        const Box grown = box(m_display->menuPopup(0));
        EXPECT_GT(grown.height, menu.height);
        expectBeside(grown);

        m_sink.events.clear();
        pointAtRoot(at.x + at.width / 2 + 1, at.y + at.height / 2);
        click();
        EXPECT_TRUE(runUntil([&] { return m_display->menuPopup(0) == 0; }))
            << "the second click left it open";
        settle();
        EXPECT_TRUE(take<MenuItemChosenEvent>().empty()) << "the second click chose an item";
        m_display->setStatusItem(nullptr);
        settle();
    }
}

MenuModel stripMenu()
{
    MenuItemModel recent = item("Open Recent", 3);
    for (int i = 0; i < 12; ++i)
        recent.submenu.push_back(item("Setup " + std::to_string(i + 1), 20 + i));
    MenuItemModel file = item("File", 0);
    file.submenu = {item("Open", 1), item("Save", 2), recent};
    return {"", {file}};
}

// The rows of a pop-up's column `x` in the menus' highlight colour, as [top, bottom) on the root.
std::pair<int, int> highlightedRow(const std::vector<unsigned long>& column, int top)
{
    int first = -1, last = -1;
    for (int y = 0; y < static_cast<int>(column.size()); ++y)
        if (column[static_cast<size_t>(y)] == kHighlight) {
            if (first < 0)
                first = y;
            last = y;
        }
    return {top + first, top + last + 1};
}

// The strip's menus near the screen's edges: one that does not fit below its title opens above
// the strip, a submenu that does not fit right of its menu opens to its left, one that does not fit
// below its item's top ends at the item's bottom; none covers its title or its item.
TEST_F(X11MenuPlacementTest, TheStripsMenusOpenBesideTheirTitleAndItemNearTheScreensEdges)
{
    const struct {
        const char* name;
        Rect content;  // the window's content, from the screen's bottom left
        bool above;    // the strip's menu above the strip, else below it
        bool leftward; // the submenu left of its menu, else right of it
        bool rises;    // the submenu's bottom at its item's bottom, else its top at the item's top
    } cases[] = {
        {"along the bottom edge", {{100, 0}, {400, 40}}, true, false, true},
        {"at the right edge", {{kScreenWidth - 200, 500}, {200, 200}}, false, true, false},
    };
    m_display->setMainMenu(stripMenu());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowPeer& peer = show({c.content, kTitled, 0, "Menus"});
        const Box window = box(m_display->nativeWindow(peer.id()));
        const Box strip{window.x, window.y, window.width, 24};
        pointAtRoot(window.x + 14, window.y + 12); // on "File"
        click();
        ASSERT_TRUE(runUntil([&] { return isViewable(m_display->menuPopup(0)); }));
        settle();
        const Box menu = box(m_display->menuPopup(0));
        EXPECT_FALSE(menu.overlaps(strip));
        EXPECT_EQ(c.above ? menu.bottom() : menu.y, c.above ? strip.y : strip.bottom());
        EXPECT_EQ(menu.x, window.x + 8) << "the menu starts at its title's left";

        type(XK_Up); // the last item, "Open Recent"
        type(XK_Right);
        ASSERT_TRUE(runUntil([&] { return isViewable(m_display->menuPopup(1)); }));
        settle();
        const Box submenu = box(m_display->menuPopup(1));
        const std::pair<int, int> row =
            highlightedRow(screenPixels({menu.x + 3, menu.y, 1, menu.height}), menu.y);
        ASSERT_LT(row.first, row.second) << "no item of the menu is lit";
        // It covers no more of its menu than the two pixels of the menu's edge.
        if (c.leftward)
            EXPECT_EQ(submenu.right(), menu.x + 2);
        else
            EXPECT_EQ(submenu.x, menu.right() - 2);
        EXPECT_EQ(c.rises ? submenu.bottom() : submenu.y, c.rises ? row.second : row.first);
        EXPECT_GE(submenu.x, 0);
        EXPECT_GE(submenu.y, 0);
        EXPECT_LE(submenu.right(), kScreenWidth);
        EXPECT_LE(submenu.bottom(), kScreenHeight);

        type(XK_Escape);
        type(XK_Escape);
        EXPECT_TRUE(runUntil([&] { return m_display->menuPopup(0) == 0; }));
        m_peers.clear();
        settle();
    }
}

} // namespace
