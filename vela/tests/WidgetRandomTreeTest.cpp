// A random tree of a few hundred widgets, built, laid out, changed, routed and torn down; the
// sanitizer build checks that nothing is used after it is freed. After every step the tree and
// the pane must agree: every parent lists its children, every attached widget knows the pane and
// the pane's addressed widgets are in the tree.
#include "WidgetTestSupport.h"

#include <random>

using namespace VelaTest;
using namespace Orvo::Mirra;

namespace {

// Appends the widget, then its subtree, parents before children. It recurses without a visited
// check, so it ends only because insertion refuses cycles.
void collect(Widget& w, std::vector<Widget*>& out)
{
    out.push_back(&w);
    for (const auto& c : w.getChildren())
        collect(*c, out);
}

// Lists the widgets reachable from the root, then compares the links and the pane's own pointers
// with that list. A failed ASSERT leaves only this helper; the calling test runs on.
void checkTree(Pane& pane)
{
    std::vector<Widget*> all;
    ASSERT_TRUE(pane.getRoot());
    collect(*pane.getRoot(), all);
    for (Widget* w : all) {
        ASSERT_EQ(w->getPane(), &pane);
        for (const auto& c : w->getChildren()) {
            ASSERT_EQ(c->getParent(), w);
        }
    }
    // Null passes, since the pane may address no widget. The search compares addresses and never
    // dereferences, so a stale pointer is reported rather than followed.
    auto inTree = [&](Widget* w) { return !w || std::find(all.begin(), all.end(), w) != all.end(); };
    EXPECT_TRUE(inTree(pane.getOver()));
    EXPECT_TRUE(inTree(pane.getEntered()));
    EXPECT_TRUE(inTree(pane.getDown()));
    EXPECT_TRUE(inTree(pane.getFocus()));
    EXPECT_TRUE(inTree(pane.getInput()));
    for (const auto& [w, count] : pane.getTimers()) {
        if (count != 0) {
            EXPECT_TRUE(inTree(w));
        }
    }
}

} // namespace

TEST(WidgetRandomTree, BuildLayoutChangeAndTearDown)
{
    // The fixed seed makes a failing run repeatable with the same standard library; the
    // distribution's mapping may differ in another one.
    std::mt19937 rng(20261218);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    auto pane = std::make_unique<Pane>();
    pane->setSize(Point{640, 480});
    auto root = makeWidget();
    pane->setRoot(root, "root");

    std::vector<std::weak_ptr<TestWidget>> made;
    std::vector<std::shared_ptr<TestWidget>> nodes{root};
    const Orvo::Vela::eWidgetAlignment directions[] = {Orvo::Vela::kAlignLeft, Orvo::Vela::kAlignTop,
                                                       Orvo::Vela::kAlignBottom, Orvo::Vela::kAlignRight};
    for (int i = 0; i < 400; ++i) {
        auto parent = nodes[pick(0, static_cast<int>(nodes.size()) - 1)];
        // Only the corner matters here: the zeros are the right and bottom edges, not a size, and
        // setSize below replaces the size addChild derives from them.
        auto w = addChild(*parent, "w" + std::to_string(i), Rect{pick(-10, 300), pick(-10, 200), 0, 0});
        w->setSize(Point{pick(0, 120), pick(0, 90)});
        w->setMargin(Orvo::Vela::Margin{pick(0, 4), pick(0, 4), pick(0, 4), pick(0, 4)});
        w->m_iZIndex = pick(-1, 2);
        const std::uint64_t none = 0;
        // pick(0, 3) == 0 is one draw in four, so about a quarter of the widgets get the first
        // flag, a sixth the second and a third the last. OR-ing keeps the default flags.
        w->m_uFlags |= (pick(0, 3) == 0 ? Widget::kFlagCanFocus : none) |
                       (pick(0, 5) == 0 ? Widget::kFlagTakesKeys : none) |
                       (pick(0, 2) == 0 ? Widget::kFlagCanOver : none);
        if (pick(0, 3) == 0) {
            const auto direction = directions[pick(0, 3)];
            const int spacing = pick(0, 3);
            // Captured by value because the handler runs in later updates, when this pass's locals
            // are gone.
            w->fnOnAlign = [direction, spacing](TestWidget& self) { self.arrangeChilds(direction, spacing); };
        }
        if (pick(0, 6) == 0)
            w->setTimer(pick(1, 5));
        // Weak, so that this list can find widgets without keeping the erased ones alive.
        made.push_back(w);
        nodes.push_back(w);
    }
    nodes.clear(); // the tree holds the widgets from here on
    runUpdate(*pane);
    checkTree(*pane);

    // Draws up to fifty times for a widget that is alive and still in this pane. The root is not
    // in made, so it is returned only after fifty misses.
    auto randomLive = [&]() -> std::shared_ptr<TestWidget> {
        for (int tries = 0; tries < 50; ++tries) {
            auto w = made[pick(0, static_cast<int>(made.size()) - 1)].lock();
            if (w && w->getPane() == pane.get())
                return w;
        }
        return root;
    };

    for (int step = 0; step < 1500; ++step) {
        // This reference keeps an erased widget and its subtree alive to the end of the step, past
        // the update below if one runs.
        auto w = randomLive();
        switch (pick(0, 12)) {
        case 0:
            w->setPos(Point{pick(-20, 400), pick(-20, 300)});
            break;
        case 1:
            w->setSize(Point{pick(0, 150), pick(0, 120)});
            break;
        case 2:
            w->setActive(pick(0, 1) == 1);
            break;
        case 3:
            w->setVisible(pick(0, 1) == 1);
            break;
        case 4:
            w->setEnabled(pick(0, 1) == 1);
            break;
        case 5:
            w->toFront();
            break;
        case 6: { // move under another parent (cycles are refused)
            auto parent = randomLive();
            // The parent is drawn independently and may be w itself or lie below it, so the result
            // is ignored: a refusal is as valid as a move.
            parent->insertChildWidget(w, w->getId());
            break;
        }
        case 7:
            if (w != root && w->getParent())
                w->getParent()->eraseChild(w);
            break;
        case 8: { // a handler that removes its own widget on the next click or timer
            // The handler is a member of the widget it removes. The shared_from_this temporary
            // lasts only for the eraseChild call, so whoever dispatches the event must hold the
            // widget until the handler returns.
            w->fnOnMouse = [](TestWidget& self, unsigned id) {
                if (id == Orvo::Vela::kWidgetMouseLeftClick && self.getParent())
                    self.getParent()->eraseChild(self.shared_from_this());
            };
            w->fnOnTimer = [](TestWidget& self) {
                if (self.getParent())
                    self.getParent()->eraseChild(self.shared_from_this());
            };
            w->setTimer(pick(1, 3));
            break;
        }
        case 9: {
            MouseButtonEventData e;
            e.point = Point{pick(0, 639), pick(0, 479)};
            e.button = pick(0, 1) ? kMouseButtonLeft : kMouseButtonRight;
            e.action = pick(0, 2) == 0 ? kMouseButtonRelease : kMouseButtonPress;
            pane->onEvent(kEventMouseButton, &e);
            break;
        }
        case 10: {
            MouseEventData e;
            e.point = Point{pick(0, 639), pick(0, 479)};
            pane->onEvent(pick(0, 1) ? kEventMouseMoved : kEventMouseDragged, &e);
            break;
        }
        case 11: {
            KeyEventData key;
            pane->onEvent(kEventKeyDown, &key);
            w->setFocus();
            break;
        }
        default:
            pane->executeTimers();
            break;
        }
        // Updates run at steps 0, 7, 14 and so on to 1498, so several changes pile up between two
        // layouts.
        if (step % 7 == 0) {
            Region region = runUpdate(*pane);
            checkTree(*pane);
        }
    }
    runUpdate(*pane);
    checkTree(*pane);

    // Tear down: detach the tree, then drop the last references.
    pane->setRoot(nullptr, "");
    root.reset();
    // The pane still exists here, so a widget kept by the pane, or by a cycle of owners, would
    // show as not expired.
    for (const auto& weak : made)
        EXPECT_TRUE(weak.expired());
    pane.reset();
}
