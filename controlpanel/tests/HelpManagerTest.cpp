// Where the control panel's help manager places its tooltip, on a small pane whose widgets sit
// where the shipped layout has none (near the window's top, before a window size is known): the
// end-to-end tests cover the places the real window gives.
#include "HelpManager.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace {

using Orvo::Vosk::Point;
using Orvo::Vosk::Rect;

struct TooltipPane {
    Orvo::Vela::Pane pane;
    std::shared_ptr<VelaTest::TestWidget> root = VelaTest::makeWidget();
    std::shared_ptr<Orvo::Vela::Label> tip = std::make_shared<Orvo::Vela::Label>();
    HelpManager help;

    TooltipPane()
    {
        pane.setSize(Point{1200, 400});
        pane.setRoot(root, "root");
        root->insertChildWidget(tip, "labelToolTip");
        tip->setNoAlign(true);
        tip->setSize(Point{200, 30});
        tip->setVisible(false); // as the root panel makes it
        help.m_pToolTip = tip;
        VelaTest::runUpdate(pane);
    }
    // The tooltip's top-left corner after placing it for a widget at `r`.
    Point place(const Rect& r, const std::string& name)
    {
        auto w = VelaTest::addChild(*root, name, r);
        VelaTest::runUpdate(pane);
        help.performContextHelpAction(w.get(), "Help");
        VelaTest::runUpdate(pane);
        return tip->getTranslatedLocalToWindow(Point{0, 0});
    }
};

TEST(HelpManagerTooltip, PlacementRules)
{
    struct Case {
        const char* name;
        Rect widget;
        int windowWidth; // 0: not known yet
        Point expected;
    };
    const Case cases[] = {
        // Above, its left edge three quarters across the widget.
        {"above", Rect{100, 200, 140, 220}, 1000, Point{130, 170}},
        // No room above (y - height < 0): below the widget.
        {"below", Rect{100, 40, 140, 60}, 1000, Point{130, 60}},
        {"room just above", Rect{100, 60, 140, 80}, 1000, Point{130, 30}},
        // The right edge holds it inside the window, but only once the window's width is known.
        {"right edge", Rect{900, 200, 940, 220}, 1000, Point{800, 170}},
        {"no width yet", Rect{900, 200, 940, 220}, 0, Point{930, 170}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TooltipPane f;
        f.help.m_ptWindowSize = Point{c.windowWidth, 400};
        EXPECT_EQ(f.place(c.widget, c.name), c.expected);
        EXPECT_TRUE(f.help.m_bPending);
        EXPECT_FALSE(f.tip->isVisible()); // shown by the root panel's next poll
    }
}

// While a tooltip waits to be shown, more moves over its widget leave it where it was placed;
// another widget places it anew, and a reset forgets the widget.
TEST(HelpManagerTooltip, PendingTooltipStaysPut)
{
    TooltipPane f;
    auto w = VelaTest::addChild(*f.root, "w", Rect{100, 200, 140, 220});
    VelaTest::runUpdate(f.pane);
    f.help.performContextHelpAction(w.get(), "First");
    w->setPos(Point{300, 200});
    VelaTest::runUpdate(f.pane);
    f.help.performContextHelpAction(w.get(), "Second");
    VelaTest::runUpdate(f.pane);
    EXPECT_EQ(f.tip->getText(), "First");
    EXPECT_EQ(f.tip->getTranslatedLocalToWindow(Point{0, 0}), (Point{130, 170}));

    EXPECT_EQ(f.place(Rect{500, 200, 540, 220}, "other"), (Point{530, 170}));
    f.help.resetContextHelpAction();
    EXPECT_FALSE(f.help.m_bPending);
    EXPECT_EQ(f.help.m_pLastWidget, nullptr);
    // Switched off: nothing is placed.
    f.help.m_bShowToolTips = false;
    f.help.performContextHelpAction(w.get(), "Third");
    EXPECT_FALSE(f.help.m_bPending);
}

} // namespace
