// The widget tree: insertion, removal, z-order, pane attachment and the state queries.
#include "WidgetTestSupport.h"

#include <Vela/DrawingCache.h>
#include <Vela/StyleEngine.h>

#include <algorithm>
#include <memory>

using namespace VelaTest;
using Orvo::Mirra::MouseButtonEventData;
using Orvo::Mirra::MouseEventData;

namespace {

// Turns a child list into names in list order, so that a failed comparison prints readable ids. It
// serves both the insertion-order and the z-order list.
std::vector<std::string> idsOf(const Widget::Children& children)
{
    std::vector<std::string> ids;
    for (const auto& c : children)
        ids.push_back(c->getId());
    return ids;
}

} // namespace

TEST(WidgetTree, NewWidgetDefaults)
{
    auto w = makeWidget();
    // Pins the whole flag word, so a change to any single default bit fails here.
    EXPECT_EQ(w->getFlags(), 0x8303Du);
    EXPECT_EQ(w->m_iHelpId, -1);
    EXPECT_EQ(w->getPane(), nullptr);
    EXPECT_EQ(w->getId(), "");
    EXPECT_TRUE(w->getClipRect().isEmpty());
}

// The seven state queries of the style selectors, under the parent's and the widget's own flags.
TEST(WidgetTree, StateQueriesTable)
{
    // arrange runs between two updates on a new tree for each row. The expected array must keep
    // the order of the got array below, since the entries are matched by position only.
    struct Row {
        const char* name;
        std::function<void(PaneFixture&, TestWidget& parent, TestWidget& child)> arrange;
        // enabled, selected, down, over, focus, input, dormant
        std::array<bool, 7> expected;
    };
    const std::vector<Row> rows = {
        {"plain",
         [](PaneFixture&, TestWidget&, TestWidget&) {},
         {true, false, false, false, false, false, false}},
        {"own flag off",
         [](PaneFixture&, TestWidget&, TestWidget& c) { c.setEnabled(false); },
         {false, false, false, false, false, false, false}},
        {"parent disabled",
         [](PaneFixture&, TestWidget& p, TestWidget&) { p.setEnabled(false); },
         {false, false, false, false, false, false, false}},
        {"parent and own disabled, parent enabled again",
         [](PaneFixture& f, TestWidget& p, TestWidget& c) {
             // The child's own flag and its parent's state are kept apart. The updates between the
             // calls carry the parent's state down, so the child's own setEnabled(false) arrives
             // while it is already disabled, and it must still count once the parent is enabled
             // again.
             p.setEnabled(false);
             runUpdate(f.pane);
             c.setEnabled(false); // kept although the child is disabled already
             runUpdate(f.pane);
             p.setEnabled(true);
         },
         {false, false, false, false, false, false, false}},
        {"selected",
         [](PaneFixture&, TestWidget&, TestWidget& c) { c.setSelected(true); },
         {true, true, false, false, false, false, false}},
        {"over",
         [](PaneFixture& f, TestWidget&, TestWidget&) {
             // The parent sits at (0, 0) and the child covers (10, 10) to (30, 30), so window
             // point (15, 15) hits the child.
             sendPointer(f.pane, Orvo::Mirra::kEventMouseMoved, Point{15, 15});
         },
         {true, false, false, true, false, false, false}},
        {"left down",
         [](PaneFixture& f, TestWidget&, TestWidget&) {
             // No move comes first: the press alone makes the child both over and down.
             sendButton(f.pane, Point{15, 15});
         },
         {true, false, true, true, false, false, false}},
        {"right down only",
         [](PaneFixture& f, TestWidget&, TestWidget&) {
             // A right press sets over but not down, so isDown follows the left button.
             sendButton(f.pane, Point{15, 15}, Orvo::Mirra::kMouseButtonRight);
         },
         {true, false, false, true, false, false, false}},
        {"focus",
         [](PaneFixture&, TestWidget&, TestWidget& c) {
             // Focus and input are separate states: this row ends with focus alone, the next with
             // input alone.
             c.m_uFlags |= Widget::kFlagCanFocus;
             c.setFocus();
         },
         {true, false, false, false, true, false, false}},
        {"input",
         [](PaneFixture& f, TestWidget&, TestWidget& c) {
             c.m_uFlags |= Widget::kFlagTakesKeys;
             f.pane.setInput(c.shared_from_this());
         },
         {true, false, false, false, false, true, false}},
        {"detached while over, focus and input",
         [](PaneFixture& f, TestWidget& p, TestWidget& c) {
             // The press gives the pane a reason to address the child before it is removed. Every
             // state that depends on the pane must then read false, while enabled, a state of the
             // widget itself, stays true. The test's own reference keeps the child alive for the
             // queries.
             c.m_uFlags |= Widget::kFlagTakesKeys | Widget::kFlagCanFocus;
             sendButton(f.pane, Point{15, 15});
             p.eraseChild(c.shared_from_this());
         },
         {true, false, false, false, false, false, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PaneFixture f;
        auto parent = addChild(*f.root, "parent", Rect{0, 0, 100, 50});
        auto child = addChild(*parent, "child", Rect{10, 10, 30, 30});
        // The first update lays out the tree so that pointer events have rectangles to hit; the
        // second, after arrange, brings the changes down to the child before its states are read.
        runUpdate(f.pane);
        row.arrange(f, *parent, *child);
        runUpdate(f.pane);
        const std::array<bool, 7> got = {child->isEnabled(), child->isSelected(), child->isDown(),
                                         child->isOver(),    child->isFocus(),    child->isInput(),
                                         child->isDormant()};
        EXPECT_EQ(got, row.expected);
    }
}

TEST(WidgetTree, InsertionOrderAndMoves)
{
    auto parent = makeWidget();
    auto other = makeWidget();
    auto a = makeWidget(), b = makeWidget(), c = makeWidget();
    EXPECT_TRUE(parent->insertChildWidget(a, "a"));
    EXPECT_TRUE(parent->insertChildWidget(b, "b"));
    EXPECT_TRUE(parent->insertChildWidget(c, "c"));
    EXPECT_EQ(idsOf(parent->getChildren()), (std::vector<std::string>{"a", "b", "c"}));

    // Re-inserting moves the child to the end under its new name.
    EXPECT_TRUE(parent->insertChildWidget(a, "a2"));
    EXPECT_EQ(idsOf(parent->getChildren()), (std::vector<std::string>{"b", "c", "a2"}));

    // Inserting into another parent takes it from the first one.
    EXPECT_TRUE(other->insertChildWidget(b, "b"));
    EXPECT_EQ(idsOf(parent->getChildren()), (std::vector<std::string>{"c", "a2"}));
    EXPECT_EQ(b->getParent(), other.get());

    // Re-inserting through the list's own reference keeps the child alive.
    const Widget::Ptr& own = parent->getChildren().front();
    std::weak_ptr<Widget> watch = c;
    c.reset();
    EXPECT_TRUE(parent->insertChildWidget(own, "c2"));
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(idsOf(parent->getChildren()), (std::vector<std::string>{"a2", "c2"}));

    EXPECT_TRUE(parent->eraseChild(a));
    EXPECT_EQ(a->getParent(), nullptr);
    // The widget has already left, so a second removal reports false; so does the end iterator
    // below, which stands for no child.
    EXPECT_FALSE(parent->eraseChild(a));
    EXPECT_FALSE(parent->eraseChild(parent->getChildren().end()));
    EXPECT_EQ(idsOf(parent->getChildren()), (std::vector<std::string>{"c2"}));
}

TEST(WidgetTree, InsertionIntoOwnSubtreeIsRefused)
{
    auto top = makeWidget();
    auto mid = makeWidget();
    auto leaf = makeWidget();
    top->insertChildWidget(mid, "mid");
    mid->insertChildWidget(leaf, "leaf");

    // top is an ancestor of leaf, so accepting it would close a ring of owning references that
    // never frees itself and that any walk down the tree would follow forever.
    EXPECT_FALSE(leaf->insertChildWidget(top, "cycle"));
    EXPECT_FALSE(mid->insertChildWidget(mid, "self"));
    EXPECT_FALSE(top->insertChildWidget(nullptr, "null"));
    // A refusal must change nothing: top still has no parent, mid is still under top and leaf is
    // still the only child of mid.
    EXPECT_EQ(top->getParent(), nullptr);
    EXPECT_EQ(mid->getParent(), top.get());
    EXPECT_EQ(idsOf(mid->getChildren()), (std::vector<std::string>{"leaf"}));
}

TEST(WidgetTree, ClearChildrenReleasesLastFirst)
{
    // Declared before parent, so it is still there for the children's destructors even if they run
    // only when parent goes.
    std::vector<std::string> destroyed;
    struct Noisy : TestWidget {
        std::vector<std::string>* out = nullptr;
        // The derived destructor runs before the Widget part is destroyed, so the id can still be
        // read.
        ~Noisy() override { out->push_back(getId()); }
    };
    auto parent = makeWidget();
    for (const char* name : {"a", "b", "c"}) {
        // This local reference ends with each pass, leaving parent as the sole owner; otherwise
        // clearChildren would destroy nothing.
        auto w = std::make_shared<Noisy>();
        w->out = &destroyed;
        parent->insertChildWidget(w, name);
    }
    parent->clearChildren();
    EXPECT_TRUE(parent->getChildren().empty());
    EXPECT_EQ(destroyed, (std::vector<std::string>{"c", "b", "a"}));
}

TEST(WidgetTree, ZOrderPaintsAndHitsByZIndex)
{
    auto parent = makeWidget();
    auto a = makeWidget(), b = makeWidget(), c = makeWidget();
    b->m_iZIndex = 5;
    parent->insertChildWidget(a, "A");
    parent->insertChildWidget(b, "B");
    parent->insertChildWidget(c, "C");
    // The index was written straight into the member, so the sorted list is rebuilt before it is
    // read. A and C share the default index and keep their insertion order; B with 5 goes last.
    parent->recreateChildrenByZIndexCollection();
    EXPECT_EQ(idsOf(parent->getChildrenByZIndex()), (std::vector<std::string>{"A", "C", "B"}));
}

TEST(WidgetTree, ToFrontRaisesAboveTopmost)
{
    auto parent = makeWidget();
    auto a = makeWidget(), b = makeWidget();
    parent->insertChildWidget(a, "A");
    parent->insertChildWidget(b, "B");
    b->m_iZIndex = 3;
    // The highest index among the children is b's 3, so a gets 3 + 1 = 4. Later calls count a's
    // own index too, which turns 4 into 5 and then 6.
    a->toFront();
    EXPECT_EQ(a->getZIndex(), 4);
    parent->recreateChildrenByZIndexCollection();
    EXPECT_EQ(idsOf(parent->getChildrenByZIndex()), (std::vector<std::string>{"B", "A"}));
    // Kept as built: the topmost widget is raised once more on every call.
    a->toFront();
    EXPECT_EQ(a->getZIndex(), 5);
    a->toFront();
    EXPECT_EQ(a->getZIndex(), 6);
    // Without a parent nothing happens.
    parent->toFront();
    EXPECT_EQ(parent->getZIndex(), 0);
}

TEST(WidgetTree, AttachmentShowsAndRemovalHides)
{
    Log log;
    Pane pane;
    pane.setSize(Point{100, 100});
    auto root = makeWidget(&log);
    auto child = makeWidget(&log);
    root->insertChildWidget(child, "child");
    // The child joined before the tree had a pane, so setRoot has to hand the pane down to the
    // whole subtree.
    pane.setRoot(root, "root");
    EXPECT_EQ(root->getPane(), &pane);
    EXPECT_EQ(child->getPane(), &pane);
    runUpdate(pane);
    // The parent is shown before the child. The fields left out here default to the zeros that
    // record() writes, so the comparison is exact.
    EXPECT_EQ(log, (Log{{"show", "root"}, {"show", "child"}}));
    EXPECT_TRUE(child->hasFlags(Widget::kFlagShown));

    log.clear();
    root->eraseChild(child);
    // Removal hides the widget inside the call, with no update in between, unlike setActive in the
    // next test.
    EXPECT_EQ(log, (Log{{"hide", "child"}}));
    EXPECT_EQ(child->getPane(), nullptr);
    EXPECT_FALSE(child->hasFlags(Widget::kFlagShown));
}

TEST(WidgetTree, InactiveWidgetIsHiddenInTheNextPass)
{
    // The fixture's root writes to the fixture's own log, so this one holds only the calls of a
    // and b.
    Log log;
    PaneFixture f;
    auto a = addChild(*f.root, "a", Rect{0, 0, 10, 10}, &log);
    auto b = addChild(*a, "b", Rect{0, 0, 5, 5}, &log);
    runUpdate(f.pane);
    log.clear();
    a->setActive(false);
    // setActive only notes the change; the hide callbacks come with the next update, parent first.
    EXPECT_TRUE(log.empty());
    runUpdate(f.pane);
    EXPECT_EQ(log, (Log{{"hide", "a"}, {"hide", "b"}}));
    // b was never made inactive itself. What it loses is the flag that tells of its parent, and it
    // is shown again as soon as a is active.
    EXPECT_FALSE(b->hasFlags(Widget::kFlagParentActive));
    log.clear();
    a->setActive(true);
    runUpdate(f.pane);
    EXPECT_EQ(log, (Log{{"show", "a"}, {"show", "b"}}));
    EXPECT_TRUE(b->hasFlags(Widget::kInUse));
}

TEST(WidgetTree, RootDetachedThroughItsOwnSetPaneSurvivesTheCall)
{
    Log log;
    Pane pane;
    pane.setRoot(makeWidget(&log), "root");
    // A raw pointer, because a shared one would be a second owner and defeat the test. It dangles
    // after setPane, so from there on only the pane, the weak reference and the log are asked.
    Widget* root = pane.getRoot().get();
    std::weak_ptr<Widget> watch = pane.getRoot();
    log.clear();
    // The pane's reference is the only one: leaving the pane drops it inside the call.
    root->setPane(nullptr);
    EXPECT_EQ(pane.getRoot(), nullptr);
    EXPECT_TRUE(watch.expired());
    // The entry carries the id, so the hide callback ran while the widget was still whole.
    EXPECT_EQ(log, (Log{{"hide", "root"}}));
}

TEST(WidgetTree, SetRootReplacesAndDetaches)
{
    Log log;
    Pane pane;
    auto first = makeWidget(&log);
    pane.setRoot(first, "RootPanel");
    EXPECT_EQ(first->getId(), "RootPanel");
    auto second = makeWidget(&log);
    // The local first keeps the replaced root alive, so its pane pointer can still be checked.
    pane.setRoot(second, "RootPanel");
    EXPECT_EQ(first->getPane(), nullptr);
    EXPECT_EQ(second->getPane(), &pane);
    EXPECT_EQ(second->getId(), "RootPanel");
    pane.setRoot(nullptr, "x");
    EXPECT_EQ(pane.getRoot(), nullptr);
    EXPECT_EQ(second->getPane(), nullptr);
    MouseEventData e;
    // Without a root no widget can take the event, so the pane answers false.
    EXPECT_FALSE(pane.onEvent(Orvo::Mirra::kEventMouseMoved, &e));
}

TEST(WidgetTree, PaneDestructionLeavesTreeAliveWithoutPane)
{
    Log log;
    auto root = makeWidget(&log);
    auto child = makeWidget(&log);
    root->insertChildWidget(child, "child");
    {
        // The pane dies before the widgets, which are held outside this block. Its destructor must
        // clear their pane pointers, or they would point at a dead object.
        Pane pane;
        pane.setRoot(root, "root");
        runUpdate(pane);
        log.clear();
    }
    EXPECT_EQ(root->getPane(), nullptr);
    EXPECT_EQ(child->getPane(), nullptr);
    EXPECT_TRUE(log.empty()); // no callbacks
}

TEST(WidgetTree, AttributesScheduleRereadOnlyOnChange)
{
    PaneFixture f;
    auto w = addChild(*f.root, "w", Rect{0, 0, 10, 10});
    runUpdate(f.pane);
    EXPECT_FALSE(w->hasFlags(Widget::kFlagStyleChanged));
    w->setAttribute("isLocked", "true");
    EXPECT_TRUE(w->hasFlags(Widget::kFlagStyleChanged));
    runUpdate(f.pane);
    EXPECT_FALSE(w->hasFlags(Widget::kFlagStyleChanged));
    // Setting the value it already has must not schedule another read of the style.
    w->setAttribute("isLocked", "true");
    EXPECT_FALSE(w->hasFlags(Widget::kFlagStyleChanged));
    EXPECT_EQ(*w->getAttributes().getAttribute(orvo::symbol("isLocked")), "true");
    // setStyle alone schedules no re-read.
    w->setStyle("ControlPanelCheckbox");
    EXPECT_EQ(w->getStyle(), "ControlPanelCheckbox");
    EXPECT_FALSE(w->hasFlags(Widget::kFlagStyleChanged));
}

// The style engine sees each widget leave its caches: on insertion (the parent), a style class
// change (the serving sheet, with a pane) and destruction (drawing cache and every sheet).
TEST(WidgetTree, StyleEngineIsToldWhatToForget)
{
    // Declared outside the block below, so that it outlives the widgets whose destructors call it.
    struct Recorder : Orvo::Vela::StyleEngine {
        std::vector<std::string> calls;
        void eraseFromPropertyCaches(const Widget& w) override { calls.push_back("all " + w.getId()); }
        void eraseFromServingCache(const Widget& w) override { calls.push_back("serving " + w.getId()); }
        void eraseDrawingCache(const Widget& w) override { calls.push_back("drawing " + w.getId()); }
    } recorder;
    Orvo::Vela::StyleEngine::install(&recorder);
    {
        Pane pane;
        auto root = makeWidget();
        pane.setRoot(root, "root");
        // Drops what setting up the root has recorded, so that each check sees the calls of one
        // action only.
        recorder.calls.clear();
        auto child = makeWidget();
        root->insertChildWidget(child, "child");
        // The parent is forgotten on insertion, not the new child.
        EXPECT_EQ(recorder.calls, (std::vector<std::string>{"all root"}));
        recorder.calls.clear();
        child->setStyle("Big");
        EXPECT_EQ(recorder.calls, (std::vector<std::string>{"serving child"}));
        root->eraseChild(child);
        recorder.calls.clear();
        // Drops the last reference: the child has left the tree, and the calls made by that
        // removal were cleared above.
        child.reset();
        EXPECT_EQ(recorder.calls, (std::vector<std::string>{"drawing child", "all child"}));
        pane.setRoot(nullptr, "");
    }
    // The engine is shared by the whole process, so the local recorder must be uninstalled before
    // it goes out of scope.
    Orvo::Vela::StyleEngine::install(nullptr);
}

// A widget reaches the sheets only through the installed engine: its default font, its drawing
// cache and the rules that fill the cache come from the engine, and the base engine has none.
TEST(WidgetTree, StyleValuesComeOnlyThroughTheEngine)
{
    using Orvo::Vela::DrawingCache;
    using Orvo::Vela::StyleEngine;
    using Orvo::Vela::StyleSheet;
    auto w = makeWidget();
    StyleEngine& base = StyleEngine::get();
    EXPECT_EQ(nullptr, w->getFontProperty());
    EXPECT_EQ(nullptr, base.defaultFont());
    EXPECT_EQ(nullptr, base.getDrawingCache(*w));
    EXPECT_TRUE(base.collectPropertyRules(*w, orvo::symbol("background-color")).empty());
    EXPECT_FALSE(base.loadDefault("any.txt"));
    w->reloadStyleSheetValues(); // no cache to rebuild

    // Hands out one font address and one cache, returns no rules and notes each property asked
    // for. A query for a widget other than the one in of is noted with the prefix "other ", so it
    // cannot pass for the expected name.
    struct Engine : StyleEngine {
        int fontStandIn = 0; // never drawn with: only its address is compared
        const Orvo::Mirra::Font* font() const
        {
            return reinterpret_cast<const Orvo::Mirra::Font*>(&fontStandIn);
        }
        std::unique_ptr<DrawingCache> cache;
        const Widget* of = nullptr;
        // Mutable because collectPropertyRules is const and still has to note the query.
        mutable std::vector<std::string> asked;
        const Orvo::Mirra::Font* defaultFont() const override { return font(); }
        DrawingCache* getDrawingCache(const Widget& widget) override
        {
            // Built on the first request, so a cache that exists after the reload proves that the
            // widget asked the engine for it.
            if (!cache)
                cache = std::make_unique<DrawingCache>(widget, defaultFont());
            return cache.get();
        }
        StyleSheet::tRuleRefs collectPropertyRules(const Widget& widget, orvo::symbol name) const override
        {
            asked.push_back(std::string(&widget == of ? "" : "other ") + name.string());
            return {};
        }
    } engine;
    engine.of = w.get();
    StyleEngine::install(&engine);
    EXPECT_EQ(engine.font(), w->getFontProperty());
    w->reloadStyleSheetValues();
    ASSERT_NE(nullptr, engine.cache);
    // No rule supplies a font, so the cache ends up with the engine's default.
    EXPECT_EQ(engine.font(), engine.cache->getTextFont());
    EXPECT_NE(std::find(engine.asked.begin(), engine.asked.end(), "background-color"), engine.asked.end());
    EXPECT_NE(std::find(engine.asked.begin(), engine.asked.end(), "font"), engine.asked.end());
    engine.asked.clear();
    EXPECT_TRUE(Orvo::Vela::Algorithm::collectPropertyRules(*w, orvo::symbol("width")).empty());
    // Exactly one query, for the right widget and with nothing else looked up on the way.
    EXPECT_EQ(engine.asked, std::vector<std::string>{"width"});
    // w was declared before engine and so is destroyed after it. Its destructor calls the
    // installed engine, which must no longer be this one by then.
    StyleEngine::install(nullptr);
    engine.cache.reset();
}
