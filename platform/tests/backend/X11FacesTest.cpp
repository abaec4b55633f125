// The faces of what the X11 back-end paints itself, read back as pixels: the tray icon's tool tip in
// the program's palette, the strip's titles lit only while the pointer is on them or their menu is
// open.
#include "X11DisplayTestSupport.h"

#include <OrvoTesting/X11Screenshot.h>
#include <OrvoTesting/X11TestTray.h>

#include <algorithm>

namespace {

using namespace x11_test;

class X11FacesTest : public X11DisplayTest {};

// Each channel of `pixel` between those of `a` and `b`: a shade of text of one over the other.
bool between(unsigned long pixel, unsigned long a, unsigned long b)
{
    for (int shift : {0, 8, 16}) {
        const unsigned long c = (pixel >> shift) & 0xFF, x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
        if (c < std::min(x, y) || c > std::max(x, y))
            return false;
    }
    return true;
}

// The tool tip is the program's: the panel colour inside a border, its text in the text colour,
// every pixel one of those or a shade between the text and the panel.
TEST_F(X11FacesTest, TheTrayIconsToolTipIsDrawnInTheProgramsPalette)
{
    const StatusItemModel status{"Kessa", "", "Orvo Kessa Control Panel", {"", {item("Quit", 1)}}};
    m_display->setStatusItem(&status);
    orvo_test::X11TestTray tray(m_driver);
    const Window icon = m_display->trayIcon();
    ASSERT_TRUE(runUntil([&] { return tray.serve() == icon && isViewable(icon); }));
    settle();
    const Box at = box(icon);
    pointAtRoot(at.x + at.width / 2, at.y + at.height / 2);
    ASSERT_TRUE(runUntil([&] { return isViewable(m_display->toolTip()); }));
    const Box tip = box(m_display->toolTip());
    std::vector<unsigned long> pixels;
    ASSERT_TRUE(runUntil([&] {
        settle();
        pixels = screenPixels(tip);
        return std::count(pixels.begin(), pixels.end(), kText) > 0;
    })) << "no text in the text colour";
    orvo_test::writeScreenshot(m_driver, m_display->toolTip(),
                               orvo_test::screenshotFolder() + "/x11-tooltip.png");
    auto pixel = [&](int x, int y) { return pixels[static_cast<size_t>(y * tip.width + x)]; };
    for (int x = 0; x < tip.width; ++x) {
        EXPECT_EQ(pixel(x, 0), kBorder) << x;
        EXPECT_EQ(pixel(x, tip.height - 1), kBorder) << x;
    }
    for (int y = 0; y < tip.height; ++y) {
        EXPECT_EQ(pixel(0, y), kBorder) << y;
        EXPECT_EQ(pixel(tip.width - 1, y), kBorder) << y;
    }
    EXPECT_EQ(pixel(1, 1), kPanel);
    for (int y = 1; y < tip.height - 1; ++y)
        for (int x = 1; x < tip.width - 1; ++x)
            ASSERT_TRUE(between(pixel(x, y), kPanel, kText))
                << "the pixel at " << x << "," << y << " is " << std::hex << pixel(x, y);
}

// A title is lit while the pointer is on it and while its menu is open; once an item is chosen
// with the pointer, which then rests over the window's content, the title is dark again before the
// pointer moves on.
TEST_F(X11FacesTest, AStripTitleIsDarkOnceItsMenuClosesWithThePointerElsewhere)
{
    MenuItemModel file = item("File", 0);
    file.submenu = {item("Open", 1), item("Save", 2)};
    m_display->setMainMenu({"", {file}});
    WindowPeer& peer = show({{{100, 200}, {400, 240}}, kTitled, 0, "Faces"});
    const Window xwin = m_display->nativeWindow(peer.id());
    const Box window = box(xwin);
    auto title = [&] { return screenPixels({window.x + 9, window.y + 2, 1, 1}).at(0); }; // above "File"
    ASSERT_TRUE(runUntil([&] { return title() == kWindow; }));
    pointAtRoot(window.x + 14, window.y + 12);
    EXPECT_TRUE(runUntil([&] { return title() == kFace; })) << "the title under the pointer is lit";
    click();
    ASSERT_TRUE(runUntil([&] { return isViewable(m_display->menuPopup(0)); }));
    const Box menu = box(m_display->menuPopup(0));
    pointAtRoot(menu.x + 30, menu.y + 12); // on "Open", over the window's content
    click();
    ASSERT_TRUE(runUntil([&] { return !take<MenuItemChosenEvent>().empty(); }));
    EXPECT_TRUE(runUntil([&] {
        settle();
        return title() == kWindow;
    })) << "the title keeps the face of "
        << std::hex << title();
}

} // namespace
