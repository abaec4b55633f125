// The window template over a framework window whose platform side is a recording stand-in: the
// master-timer subscription, ticks, resizes, loss of key status, and a hover that reaches the
// window's back buffer within one tick.
#include <gtest/gtest.h>

#include <vector>

#include <Mirra/EventTimerManager.h>
#include <Mirra/MainWindow.h>
#include <Mirra/WindowImpl.h>
#include <Vela/PanelDrawer.h>
#include <Vela/StyleSheetManager.h>
#include <Vela/Window.h>

#include "PaintTestSupport.h"

using Orvo::Mirra::WindowBase;
using Orvo::Vosk::Point;
using Orvo::Vosk::Rect;
using Orvo::Vosk::Region;

namespace {

// The platform side of a window: a content area of a settable size; records invalidations.
class RecordingImpl : public Orvo::Mirra::DETAIL::WindowImpl {
public:
    using WindowImpl::WindowImpl;
    bool updateOffscreenPicture(const Orvo::Mirra::Picture&) override { return false; }
    bool isVisible() const override { return visible; }
    void setTitle(const char*) override {}
    void setMenu(const Orvo::Mirra::HMenuBar&) override {}
    void setWindowIcon(Orvo::Mirra::AppModule*, int) override {}
    void setCursor(void*) override {}
    void resetCursor() override {}
    void show(bool) override {}
    void activate() override {}
    void destroy() override {}
    void invalidate() override { ++wholeInvalidations; }
    // Rectangles are kept in call order, so a test that clears the list before a step finds the
    // first one of that step at `front()`.
    void invalidateRect(const Rect& rect) override { invalidated.push_back(rect); }
    void update() override {}
    // The origin stays at (0, 0) and the flag is ignored, so `size` alone decides what the window
    // learns about its area. A test sets `size` first and then sends the size event; in the other
    // order the window would lay out to the old size.
    void getRect(Rect& rect, bool) const override { rect = Rect{0, 0, size.x, size.y}; }
    void setRect(const Rect&, bool) override {}
    void getState(Orvo::Mirra::WindowState&) override {}
    void restoreState(const Orvo::Mirra::WindowState&) override {}
    // The two offsets differ so that swapped or dropped axes show up: (1, 2) becomes (101, 202).
    void toScreen(Point& point) const override { point = Point{point.x + 100, point.y + 200}; }
    void toScreen(Rect&) const override {}
    void fromScreen(Point&) const override {}
    void setKeyFocus() override {}
    bool releaseKeyFocus() override { return true; }
    void setModified(bool) override {}

    Point size{80, 40};
    bool visible = true;
    int wholeInvalidations = 0;
    std::vector<Rect> invalidated;
};

// Stands in for a window made by the platform: the recording implementation is put in place at
// construction, and tests hand events straight to `onEvent`, with no message loop between them and
// the window.
class TestWindow : public Orvo::Vela::Window<Orvo::Mirra::MainWindow> {
public:
    TestWindow()
    {
        // `impl` and `m_pImpl` point to one object. The typed pointer gives tests the recorded
        // calls and settable fields; the destructor frees the object once, through `m_pImpl`.
        impl = new RecordingImpl(*this);
        m_pImpl = impl;
    }
    ~TestWindow() override { delete m_pImpl; }

    // Reads the canvas, which is the back buffer, so a change is visible here without any paint
    // event. Values are alpha, red, green, blue: rgb(10, 10, 10) reads as 0xFF0A0A0A.
    uint32_t pixel(int x, int y) const { return paint_test::pixelAt(*getCanvas().getPicture(), x, y); }
    bool send(unsigned id, Orvo::Mirra::EventData* data = nullptr) { return onEvent(id, data); }

    RecordingImpl* impl;
};

// Members are destroyed in reverse order of declaration, so `window` goes first, while the timers,
// style sheets, drawer and widgets still exist. Keep it last: some tests end without sending the
// closed event, leaving the window subscribed to the timer.
struct WindowTest : testing::Test {
    WindowTest()
    {
        // The down rule stands before the over rule, yet a panel both hovered and pressed is
        // expected to be blue, so the state decides and not the order in the sheet.
        source.sheets["window.txt"] = "Panel { background-color: rgb(10, 10, 10); }\n"
                                      "Panel:down { background-color: rgb(0, 0, 200); }\n"
                                      "Panel:over { background-color: rgb(200, 0, 0); }\n";
        // The sheet text must already be in `source` when it is loaded by name.
        manager.loadDefault("window.txt");
        root = std::make_shared<paint_test::PaintWidget>("Root");
        panel = std::make_shared<paint_test::PaintWidget>("Panel");
        panel->setNoAlign(true);
        panel->setCanOver(true);
        root->insertChildWidget(panel, "panel");
        panel->setPos(Point{10, 10});
        // With its position this covers x 10 to 29 and y 10 to 19, so (15, 15) lies in the panel
        // and (5, 5) in the root alone.
        panel->setSize(Point{20, 10});
        panel->fnPaint = [this](paint_test::PaintWidget& w, Orvo::Vela::PaintContext& c) {
            drawer.drawPanelItem(w, c);
        };
        window.setRoot(root, "root");
    }

    Orvo::Mirra::EventTimerManager timers;
    paint_test::PaintSource source;
    Orvo::Vela::StyleSheetManager manager{source};
    Orvo::Vela::PanelDrawer drawer;
    std::shared_ptr<paint_test::PaintWidget> root, panel;
    TestWindow window;
};

} // namespace

TEST_F(WindowTest, CreatedSubscribesPaintsAndClosedEnds)
{
    EXPECT_EQ(window.getTimer(), nullptr);
    EXPECT_TRUE(window.send(Orvo::Mirra::kEventWindowCreated));
    EXPECT_NE(window.getTimer(), nullptr);
    EXPECT_EQ(window.impl->wholeInvalidations, 1);
    EXPECT_EQ(window.Pane::getSize(), (Point{80, 40}));
    EXPECT_EQ(window.getCanvas().getPicture()->getWidth(), 80);
    // Creation paints the canvas itself; no tick has been sent yet.
    EXPECT_EQ(window.pixel(15, 15), 0xFF0A0A0Au);

    // A tick with nothing invalid neither invalidates the window nor paints.
    window.impl->invalidated.clear();
    EXPECT_TRUE(window.send(Orvo::Mirra::kEventTimer));
    EXPECT_TRUE(window.impl->invalidated.empty());

    window.send(Orvo::Mirra::kEventWindowClosed);
    EXPECT_EQ(window.getTimer(), nullptr);
}

TEST_F(WindowTest, HoverAndPressReachTheBackBufferWithinOneTick)
{
    window.send(Orvo::Mirra::kEventWindowCreated);
    Orvo::Mirra::MouseEventData move;
    move.point = Point{15, 15};
    window.send(Orvo::Mirra::kEventMouseMoved, &move);
    EXPECT_EQ(window.pixel(15, 15), 0xFF0A0A0Au) << "nothing is painted before the tick";
    // Drops what creation recorded, so the rectangle checked below comes from the tick.
    window.impl->invalidated.clear();
    window.send(Orvo::Mirra::kEventTimer);
    EXPECT_EQ(window.pixel(15, 15), 0xFFC80000u);
    EXPECT_EQ(window.pixel(5, 5), 0u) << "the root paints nothing";
    ASSERT_FALSE(window.impl->invalidated.empty());
    // The rectangle holds edges, not a size: 10 + 20 = 30 on the right and 10 + 10 = 20 at the
    // bottom, exactly the panel.
    EXPECT_EQ(window.impl->invalidated.front(), (Rect{10, 10, 30, 20}));

    Orvo::Mirra::MouseButtonEventData press;
    press.point = Point{15, 15};
    press.button = Orvo::Mirra::kMouseButtonLeft;
    press.action = Orvo::Mirra::kMouseButtonPress;
    window.send(Orvo::Mirra::kEventMouseButton, &press);
    window.send(Orvo::Mirra::kEventTimer);
    EXPECT_EQ(window.pixel(15, 15), 0xFF0000C8u);

    // The window stops being the key window: over and down are forgotten.
    EXPECT_TRUE(window.send(Orvo::Mirra::kEventWindowLostKey));
    EXPECT_EQ(window.getOver(), nullptr);
    EXPECT_EQ(window.getDown(), nullptr);
    window.send(Orvo::Mirra::kEventTimer);
    // Forgetting the states also invalidates the panel, since one tick is enough to bring back the
    // plain colour.
    EXPECT_EQ(window.pixel(15, 15), 0xFF0A0A0Au);
}

TEST_F(WindowTest, ZeroHeightIsNotPaintedUntilPositiveAgain)
{
    window.send(Orvo::Mirra::kEventWindowCreated);
    window.impl->size = Point{80, 0};
    window.send(Orvo::Mirra::kEventWindowSizeChanged);
    EXPECT_EQ(window.Pane::getSize(), (Point{80, 0}));
    EXPECT_EQ(window.getCanvas().getPicture()->getHeight(), 0);
    window.impl->size = Point{60, 30};
    window.send(Orvo::Mirra::kEventWindowSizeChanged);
    EXPECT_EQ(window.getCanvas().getPicture()->getWidth(), 60);
    // The window is visible, so the resize repaints at once and no tick is needed.
    EXPECT_EQ(window.pixel(15, 15), 0xFF0A0A0Au);
}

TEST_F(WindowTest, OffScreenResizesLayOutAndTheCanvasIsPaintedWholeBeforeItIsSeen)
{
    int paints = 0;
    panel->fnPaint = [this, &paints](paint_test::PaintWidget& w, Orvo::Vela::PaintContext& c) {
        ++paints;
        drawer.drawPanelItem(w, c);
    };
    enum class Then { Show, Paint };
    // Both rounds use the same window, so the second also checks that a closed window can be
    // created again.
    for (const Then then : {Then::Show, Then::Paint}) {
        SCOPED_TRACE(then == Then::Show ? "shown" : "painted");
        paints = 0;
        window.impl->visible = false;
        window.impl->size = Point{80, 40};
        window.send(Orvo::Mirra::kEventWindowCreated);
        window.impl->size = Point{60, 30};
        window.send(Orvo::Mirra::kEventWindowSizeChanged);
        // A repeated event with an unchanged size must not cause a paint either.
        window.send(Orvo::Mirra::kEventWindowSizeChanged);
        EXPECT_EQ(paints, 0) << "a window off screen is not painted at each size";
        EXPECT_EQ(window.Pane::getSize(), (Point{60, 30}));
        EXPECT_EQ(root->getSize(), (Point{60, 30})) << "but laid out";

        if (then == Then::Show) {
            window.send(Orvo::Mirra::kEventWindowWillShow);
            window.impl->visible = true;
        } else {
            window.impl->visible = true; // on screen without being shown through the window
        }
        Orvo::Mirra::PaintEventData paint;
        window.send(Orvo::Mirra::kEventWindowPaint, &paint);
        // One paint in total, whichever of the two routes brought the window on screen.
        EXPECT_EQ(paints, 1);
        EXPECT_EQ(window.getCanvas().getPicture()->getWidth(), 60);
        EXPECT_EQ(window.pixel(15, 15), 0xFF0A0A0Au);

        // On screen, each resize paints at once.
        window.impl->size = Point{70, 35};
        window.send(Orvo::Mirra::kEventWindowSizeChanged);
        EXPECT_EQ(paints, 2);
        window.send(Orvo::Mirra::kEventWindowPaint, &paint);
        EXPECT_EQ(paints, 2) << "a canvas painted whole is not painted again for the screen";
        window.send(Orvo::Mirra::kEventWindowClosed);
    }
}

TEST_F(WindowTest, ScreenPointsThroughTheWindowOrUnchanged)
{
    EXPECT_EQ(window.translateToScreen(Point{1, 2}), (Point{101, 202}));
    Orvo::Vela::WindowingPane alone;
    EXPECT_EQ(alone.getWindow(), nullptr);
    EXPECT_EQ(alone.translateToScreen(Point{1, 2}), (Point{1, 2}));
    // A pane without a window must accept these calls and return; there is no result to compare.
    // The cast makes the argument a `void*` instead of a bare `nullptr`.
    alone.setCursor(static_cast<void*>(nullptr));
    alone.setKeyFocus();
    alone.textInputEnd();
}
