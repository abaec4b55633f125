// The widget tree of a window shaped like the control panel's (about 150 widgets, depth 6): layout
// from scratch and after one widget changes, the invalid-region collection after one change, and
// routing pointer moves across the tree. BM_WidgetTreeWalk, one virtual call per widget, is the
// baseline the other figures are read against.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <Mirra/Event.h>
#include <Vela/Pane.h>
#include <Vela/Widget.h>
#include <Vosk/Region.h>

#include "RegionPoolScope.h"

namespace {

using Orvo::Vela::eWidgetAlignment;
using Orvo::Vela::Margin;
using Orvo::Vela::Pane;
using Orvo::Vela::Widget;
using Orvo::Vosk::Point;
using Orvo::Vosk::Rect;
using Orvo::Vosk::Region;

// A panel that packs its children in one direction, as the bar does.
class Panel : public Widget {
public:
    explicit Panel(int direction) : m_iDirection(direction) {}

    orvo::symbol getClass() const override
    {
        static const orvo::symbol sc_sId("BenchPanel");
        return sc_sId;
    }
    void onAlign() override
    {
        if (m_iDirection)
            arrangeChilds(static_cast<eWidgetAlignment>(m_iDirection), 2);
    }

private:
    int m_iDirection;
};

std::shared_ptr<Widget> add(Widget& parent, const char* name, int direction, Point size)
{
    auto w = std::make_shared<Panel>(direction);
    parent.insertChildWidget(w, name);
    w->setSize(size);
    w->setMargin(Margin{2, 2, 2, 2});
    return w;
}

// Root, header and tabs; the channel tab with two pages of four channel panels, each with a
// headline and four rows of a switch and a label; the info bar; the hidden about overlay. 150
// widgets, depth 6.
struct AppTree {
    Pane pane;
    std::shared_ptr<Widget> root = std::make_shared<Panel>(Orvo::Vela::kAlignTop);
    std::vector<Widget*> leaves;

    AppTree()
    {
        pane.setSize(Point{640, 480});
        auto header = add(*root, "header", Orvo::Vela::kAlignLeft, Point{640, 60});
        for (const char* name : {"logo", "btnAbout", "btnChannelSetup"})
            add(*header, name, 0, Point{60, 40});
        auto tab = add(*root, "tabChannelSetup", Orvo::Vela::kAlignTop, Point{640, 360});
        auto pages = add(*tab, "barButtons", Orvo::Vela::kAlignLeft, Point{640, 30});
        add(*pages, "btnCurrent", 0, Point{100, 24});
        add(*pages, "btnStartup", 0, Point{100, 24});
        for (const char* page : {"current", "startup"}) {
            auto channels = add(*tab, page, Orvo::Vela::kAlignLeft, Point{640, 300});
            for (int c = 0; c < 4; ++c) {
                auto panel = add(*channels, "channel", Orvo::Vela::kAlignTop, Point{150, 290});
                add(*panel, "headline", 0, Point{140, 20});
                for (int r = 0; r < 4; ++r) {
                    auto row = add(*panel, "row", Orvo::Vela::kAlignLeft, Point{140, 30});
                    leaves.push_back(add(*row, "switch", 0, Point{20, 20}).get());
                    add(*row, "label", 0, Point{100, 20});
                }
            }
        }
        auto info = add(*root, "infoBar", Orvo::Vela::kAlignLeft, Point{640, 40});
        for (const char* name : {"icon", "text", "btnLock", "btnSave", "btnCancel"})
            add(*info, name, 0, Point{60, 30});
        auto about = add(*root, "about", Orvo::Vela::kAlignTop, Point{400, 300});
        about->setNoAlign(true);
        about->setActive(false);
        for (int i = 0; i < 20; ++i)
            add(*about, "line", 0, Point{380, 12});
        pane.setRoot(root, "RootPanel");
        update();
    }

    void update()
    {
        Region region;
        pane.update(region);
        benchmark::DoNotOptimize(region.getBounds());
    }
};

int walk(const Widget& w)
{
    int n = w.getClass() == orvo::symbol() ? 0 : 1;
    for (const auto& c : w.getChildren())
        n += walk(*c);
    return n;
}

void BM_WidgetTreeWalk(benchmark::State& state)
{
    RegionPoolScope pool;
    AppTree tree;
    for (auto _ : state)
        benchmark::DoNotOptimize(walk(*tree.root));
    state.counters["widgets"] = walk(*tree.root);
}
BENCHMARK(BM_WidgetTreeWalk);

// Every widget marked, as after attaching the tree or loading a style sheet.
void BM_WidgetLayoutFromScratch(benchmark::State& state)
{
    RegionPoolScope pool;
    AppTree tree;
    for (auto _ : state) {
        tree.root->setStyleSheetChanged();
        tree.update();
    }
}
BENCHMARK(BM_WidgetLayoutFromScratch);

// One switch grows and shrinks: its row re-packs and the pass visits the tree.
void BM_WidgetLayoutOneChange(benchmark::State& state)
{
    RegionPoolScope pool;
    AppTree tree;
    Widget* w = tree.leaves[5];
    int i = 0;
    for (auto _ : state) {
        w->setSize(Point{20 + (++i & 1), 20});
        tree.update();
    }
}
BENCHMARK(BM_WidgetLayoutOneChange);

// One switch repaints: no layout, the collection walks the tree.
void BM_WidgetCollectInvalidOneChange(benchmark::State& state)
{
    RegionPoolScope pool;
    AppTree tree;
    Widget* w = tree.leaves[9];
    for (auto _ : state) {
        w->setInvalid(0);
        tree.update();
    }
}
BENCHMARK(BM_WidgetCollectInvalidOneChange);

// The pointer crosses the window: each move is located, and enter and leave go out.
void BM_PaneRouteMouseMove(benchmark::State& state)
{
    RegionPoolScope pool;
    AppTree tree;
    Orvo::Mirra::MouseEventData e;
    int x = 0;
    for (auto _ : state) {
        x = (x + 7) % 640;
        e.point = Point{x, 100 + (x % 280)};
        tree.pane.onEvent(Orvo::Mirra::kEventMouseMoved, &e);
    }
}
BENCHMARK(BM_PaneRouteMouseMove);

} // namespace
