// Widget invalidation and painting: the invalid-region collection, the paint passes in z-order and
// the pane's paint driver.
#include "WidgetTestSupport.h"

#include <Vela/Canvas.h>

using namespace VelaTest;

namespace {

// A canvas that records the calls of the paint driver.
class RecordingCanvas : public Orvo::Vela::Canvas {
public:
    void resetClip() override {}
    void setClip(const Rect&) override {}
    // The origin is really stored, unlike most of the state here, because a paint callable reads
    // it back through `getOrigin` to check where its widget is drawn.
    void resetOrigin() override { m_origin = Point{}; }
    void setOrigin(const Point& origin) override { m_origin = origin; }
    Point getOrigin() const override { return m_origin; }
    void onSize(const Point&) override {}
    void clear(unsigned) override {}
    void setAlphaChannel(bool) override {}
    void setPixel(const Point&, unsigned) override {}
    void drawLine(const Point&, const Point&, unsigned, bool) override {}
    void drawLineV(const Point&, int, unsigned) override {}
    void drawLineH(const Point&, int, unsigned) override {}
    void drawLineAA(float, float, float, float, unsigned) override {}
    void drawRect(const Rect&, unsigned) override {}
    void fillRect(const Rect&, unsigned) override {}
    // The paint driver clears the areas it is about to repaint through this call, so recording the
    // rectangles shows what was cleared and in which order.
    void setAreaColor(const Rect& rect, unsigned) override { cleared.push_back(rect); }
    void invertArea(const Rect&) override {}
    void drawPicture(const Point&, const Orvo::Vela::LazyPicture&, unsigned, const Rect*,
                     Orvo::Vela::PictureCombineMode) override
    {
    }
    void drawPicture(const Point&, const Orvo::Mirra::Picture&, unsigned, const Rect*,
                     Orvo::Vela::PictureCombineMode) override
    {
    }
    void drawPictureStretched(const Rect&, const Orvo::Vela::LazyPicture&, unsigned, const Rect*,
                              Orvo::Vela::PictureCombineMode) override
    {
    }
    void drawPictureStretched(const Rect&, const Orvo::Mirra::Picture&, unsigned, const Rect*,
                              Orvo::Vela::PictureCombineMode) override
    {
    }
    void dyeUsingStretchedAlphaMask(const Rect&, unsigned, const Orvo::Vela::LazyPicture&, unsigned,
                                    const Rect*) override
    {
    }
    void dyeUsingStretchedAlphaMask(const Rect&, unsigned, const Orvo::Mirra::Picture&, unsigned,
                                    const Rect*) override
    {
    }
    void drawText(const std::string&, const Rect&, const Orvo::Mirra::Font&, unsigned,
                  Orvo::Vela::eTextAlignment, Orvo::Vela::eTextRotation) override
    {
    }
    void setBackingScaleFactor(float scale) override { m_scale = scale; }
    float getBackingScaleFactor() const override { return m_scale; }
    const Orvo::Mirra::Picture* getPicture() const override { return nullptr; }
    const unsigned* getRawData() const override { return nullptr; }

    // Grows over the life of the canvas; a test that paints twice and wants only the second result
    // has to empty it in between.
    std::vector<Rect> cleared;

private:
    Point m_origin;
    float m_scale = 1.0f;
};

// Counts the post-paint steps, separately from the paint count that the base widget keeps.
struct PostPaint : TestWidget {
    int post = 0;
    void onPostPaintAlign() override { ++post; }
};

} // namespace

TEST(WidgetPaint, InvalidationWaitsForThePane)
{
    auto w = makeWidget();
    w->setSize(Point{10, 10});
    // An aspect mask of 0 stands for everything, so all 32 bits are set. Without a pane nothing
    // can collect them, and they stay until the widget is inserted and updated.
    w->setInvalid(0);
    EXPECT_EQ(w->getInvalidAspects(), 0xFFFFFFFFu);
    PaneFixture f;
    f.root->insertChildWidget(w, "w");
    w->setPos(Point{30, 40});
    Region region = runUpdate(f.pane);
    // The widget is 10 by 10 and was moved to (30, 40) after insertion, so its area ends at (40,
    // 50). Collecting it also resets its aspects.
    EXPECT_TRUE(region.testRect(Rect{30, 40, 40, 50}) == Region::eRectInside);
    EXPECT_EQ(w->getInvalidAspects(), 0u);
}

// The collection of one changed widget: only its rectangle.
TEST(WidgetPaint, CollectionOfOneChangedWidget)
{
    PaneFixture f;
    auto panel = f.add(*f.root, "panel", Rect{0, 0, 100, 100});
    auto a = f.add(*panel, "a", Rect{10, 10, 30, 30});
    auto b = f.add(*panel, "b", Rect{50, 10, 70, 30});
    auto leaf = f.add(*b, "leaf", Rect{2, 2, 8, 8});
    runUpdate(f.pane);
    EXPECT_EQ(f.pane.getPendingUpdate(), 0u);

    leaf->setSelected(true);
    EXPECT_EQ(f.pane.getPendingUpdate(), 1u); // repaint only, no layout
    // The rectangle is in window coordinates: `b` starts at (50, 10) and the leaf at (2, 2) inside
    // it, which gives (52, 12), and its size of 6 by 6 leads to (58, 18).
    EXPECT_EQ(rectsOf(runUpdate(f.pane)), (std::vector<Rect>{{52, 12, 58, 18}}));

    // A wholly invalid widget covers its children: one rectangle, the children's aspects cleared.
    b->setInvalid(0);
    leaf->setInvalid(0);
    EXPECT_EQ(rectsOf(runUpdate(f.pane)), (std::vector<Rect>{{50, 10, 70, 30}}));
    EXPECT_EQ(leaf->getInvalidAspects(), 0u);

    // Nothing changed: nothing collected.
    EXPECT_TRUE(runUpdate(f.pane).isEmpty());
}

TEST(WidgetPaint, MovedChildReportsOldAndNewArea)
{
    PaneFixture f;
    auto panel = f.add(*f.root, "panel", Rect{0, 0, 100, 100});
    auto a = f.add(*panel, "a", Rect{10, 10, 30, 30});
    runUpdate(f.pane);
    // The old place has to be noted at the moment of the move, since afterwards the widget only
    // knows its new position; without it the old image would stay on screen.
    a->setPos(Point{50, 10});
    // The parent's invalid region holds the old rectangle, in the parent's coordinates.
    EXPECT_EQ(rectsOf(panel->getInvalidRegionField()), (std::vector<Rect>{{10, 10, 30, 30}}));
    Region region = runUpdate(f.pane);
    EXPECT_EQ(region.testRect(Rect{10, 10, 30, 30}), Region::eRectInside);
    EXPECT_EQ(region.testRect(Rect{50, 10, 70, 30}), Region::eRectInside);
    // The gap between the two places is not collected, so the areas are kept as separate
    // rectangles and not merged into one that encloses both.
    EXPECT_EQ(region.testRect(Rect{31, 10, 49, 30}), Region::eRectOutside);
}

TEST(WidgetPaint, HiddenWidgetIsCollectedButNotPainted)
{
    PaneFixture f;
    auto a = f.add(*f.root, "a", Rect{10, 10, 30, 30});
    auto child = f.add(*a, "child", Rect{0, 0, 5, 5});
    runUpdate(f.pane);
    a->setVisible(false);
    Region region = runUpdate(f.pane);
    // The area that the hidden widget leaves must be repainted by what lies behind it. The child
    // inside it adds no rectangle of its own.
    EXPECT_EQ(rectsOf(region), (std::vector<Rect>{{10, 10, 30, 30}}));
    RecordingCanvas canvas;
    f.order.clear();
    f.pane.paint(canvas, region, Pane::PaintAll);
    // Only the root paints, although the region is exactly the area of `a`: hiding a widget also
    // keeps its children from painting.
    EXPECT_EQ(f.order, (std::vector<std::string>{"root"}));
}

TEST(WidgetPaint, PaintOrderFollowsZIndexAndPasses)
{
    PaneFixture f;
    auto a = f.add(*f.root, "A", Rect{0, 0, 50, 50});
    auto b = f.add(*f.root, "B", Rect{10, 10, 60, 60});
    auto c = f.add(*f.root, "C", Rect{20, 20, 70, 70});
    // `B` is inserted before `C` but has the higher z-index, so it is painted after it; `A` and
    // `C` keep their insertion order.
    b->m_iZIndex = 5;
    auto over = f.add(*a, "A.fg", Rect{0, 0, 10, 10});
    // The foreground pass only: after its children.
    a->m_uFlags = (a->getFlags() & ~Widget::kFlagBackgroundPass) | Widget::kFlagForegroundPass;
    auto none = f.add(*f.root, "none", Rect{0, 0, 10, 10});
    // With its background pass taken away this widget is not painted at all. The next two are left
    // out for other reasons: `empty` has no width, and `outside` starts at x = 150, beyond the
    // repainted region that ends at 100.
    none->m_uFlags &= ~Widget::kFlagBackgroundPass;
    auto empty = f.add(*f.root, "empty", Rect{0, 0, 0, 10});
    auto outside = f.add(*f.root, "outside", Rect{150, 0, 160, 10});
    runUpdate(f.pane);
    f.order.clear();
    RecordingCanvas canvas;
    f.pane.paint(canvas, Region(Rect{0, 0, 100, 100}), Pane::PaintAll);
    EXPECT_EQ(f.order, (std::vector<std::string>{"root", "A.fg", "A", "C", "B"}));
    // The value is the pass the widget was painted in: 2 is the foreground pass, 1 the background
    // pass. Each widget here has one of them, so it is painted once.
    EXPECT_EQ(a->paintPasses, (std::vector<int>{2}));
    EXPECT_EQ(f.root->paintPasses, (std::vector<int>{1}));
    EXPECT_EQ(canvas.cleared, (std::vector<Rect>{{0, 0, 100, 100}}));
}

TEST(WidgetPaint, PaintContextSeesWidgetOriginAndClip)
{
    PaneFixture f;
    auto a = f.add(*f.root, "a", Rect{10, 20, 40, 50});
    runUpdate(f.pane);
    std::vector<Rect> pieces;
    // The origin and the clip are in window coordinates, while the rectangle given to
    // `intersectBegin` and the pieces it returns are relative to the widget.
    a->fnOnPaint = [&](TestWidget&, Orvo::Vela::PaintContext& context) {
        EXPECT_EQ(context.getCanvas().getOrigin(), (Point{10, 20}));
        EXPECT_EQ(context.getClip(), (Rect{10, 20, 40, 50}));
        for (auto it = context.intersectBegin(Rect{0, 0, 30, 30}); !it.isFinished(); it.advance())
            pieces.push_back(it.getRect());
    };
    Region region;
    // The first rectangle overlaps the widget in (10, 20, 15, 25), which is (0, 0, 5, 5) after
    // subtracting the origin (10, 20). The second is cut at the widget's edge to (30, 40, 40, 50)
    // and becomes (20, 20, 30, 30).
    region.addFast(Rect{0, 0, 15, 25});
    region.addFast(Rect{30, 40, 200, 100});
    RecordingCanvas canvas;
    f.pane.paint(canvas, region, Pane::PaintAll);
    // Widget-local pieces of the two repaint rectangles.
    EXPECT_EQ(pieces, (std::vector<Rect>{{0, 0, 5, 5}, {20, 20, 30, 30}}));
}

TEST(WidgetPaint, EmptyRegionPaintsTheWholeRoot)
{
    PaneFixture f;
    RecordingCanvas canvas;
    f.order.clear();
    // An empty region means a full repaint and not an empty one, so the cleared rectangle is the
    // whole 200 by 100 root.
    f.pane.paint(canvas, Region(), Pane::PaintAll);
    EXPECT_EQ(f.order, (std::vector<std::string>{"root"}));
    EXPECT_EQ(canvas.cleared, (std::vector<Rect>{{0, 0, 200, 100}}));

    // A root of width 0: nothing cleared or painted, and the post-paint step still runs.
    Pane pane;
    auto root = std::make_shared<PostPaint>();
    pane.setSize(Point{0, 50});
    pane.setRoot(root, "root");
    runUpdate(pane);
    RecordingCanvas other;
    pane.paint(other, Region(), Pane::PaintAll);
    EXPECT_TRUE(other.cleared.empty());
    EXPECT_EQ(root->paintCount, 0);
    EXPECT_EQ(root->post, 1);
}

TEST(WidgetPaint, PostPaintRunsOnceAfterAlignment)
{
    Pane pane;
    auto root = std::make_shared<PostPaint>();
    pane.setSize(Point{50, 50});
    pane.setRoot(root, "root");
    runUpdate(pane);
    RecordingCanvas canvas;
    pane.paint(canvas, Region(), Pane::PaintAll);
    // The second paint has no new alignment before it, so the post-paint step is not repeated and
    // the count stays at 1.
    pane.paint(canvas, Region(), Pane::PaintAll);
    EXPECT_EQ(root->post, 1);
    // A new alignment, carried out by the update, makes the step due again for the next paint.
    root->setAlign();
    runUpdate(pane);
    pane.paint(canvas, Region(), Pane::PaintAll);
    EXPECT_EQ(root->post, 2);
}

TEST(WidgetPaint, OverlaysPaintLastAndCollectFirst)
{
    PaneFixture f;
    auto a = f.add(*f.root, "a", Rect{0, 0, 50, 50});
    auto b = f.add(*f.root, "b", Rect{10, 10, 60, 60});
    b->m_bFloating = true;
    // The overlay is still a child of the root, but the normal pass leaves it out; it appears in
    // the order once, after everything else.
    f.pane.addOverlayWidget(b);
    runUpdate(f.pane);
    f.order.clear();
    RecordingCanvas canvas;
    f.pane.paint(canvas, Region(Rect{0, 0, 100, 100}), Pane::PaintAll);
    EXPECT_EQ(f.order, (std::vector<std::string>{"root", "a", "b"}));
    f.order.clear();
    canvas.cleared.clear();
    // This mode paints the overlays alone and clears nothing, so the content already on the canvas
    // beneath them is kept.
    f.pane.paint(canvas, Region(Rect{0, 0, 100, 100}), Pane::PaintOverlays);
    EXPECT_EQ(f.order, (std::vector<std::string>{"b"}));
    EXPECT_TRUE(canvas.cleared.empty());
}
