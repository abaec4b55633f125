// The platform-neutral window objects over a recording implementation.
#include <Mirra/MainWindow.h>
#include <Mirra/WindowImpl.h>
#include <Vosk/Region.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CocoaWindowTestSupport.h"

namespace {

using namespace Orvo::Mirra;
namespace Vosk = Orvo::Vosk;

// Checks what the window classes decide by themselves, with an implementation that shows nothing
// and logs some of its calls as text. Calls go down from the window to the implementation and into
// this list, while events are collected in the window itself. Requests to quit go to a fake
// application, which the fixture links in for the length of a test. A test must call attach before
// it uses a window's implementation.
std::vector<std::string> g_calls;

// An implementation that records the calls it receives; its window is always 100 by 50 at (0, 0).
class RecordingImpl : public DETAIL::WindowImpl {
public:
    using DETAIL::WindowImpl::WindowImpl;
    bool updateOffscreenPicture(const Picture&) override { return true; }
    bool isVisible() const override { return visible; }
    void setTitle(const char*) override {}
    void setMenu(const HMenuBar&) override {}
    void setWindowIcon(AppModule*, int) override {}
    void setCursor(void*) override {}
    void resetCursor() override {}
    void show(bool show) override
    {
        g_calls.push_back(show ? "show" : "hide");
        // Kept for isVisible: if it stayed false, a second show(true) would look like showing a
        // hidden window again.
        visible = show;
    }
    void activate() override {}
    void destroy() override {}
    void invalidate() override {}
    void invalidateRect(const Vosk::Rect& r) override
    {
        g_calls.push_back("invalidate " + std::to_string(r.left) + "," + std::to_string(r.top));
    }
    void update() override {}
    // setRect does not change this answer, so each size check compares with 100 by 50 whatever was
    // set before.
    void getRect(Vosk::Rect& rect, bool) const override { rect = Vosk::Rect{0, 0, 100, 50}; }
    void setRect(const Vosk::Rect& r, bool) override
    {
        g_calls.push_back("setRect " + std::to_string(r.width()) + "x" + std::to_string(r.height()));
    }
    void getState(WindowState&) override {}
    void restoreState(const WindowState&) override {}
    void toScreen(Vosk::Point&) const override {}
    void toScreen(Vosk::Rect&) const override {}
    void fromScreen(Vosk::Point&) const override {}
    void setKeyFocus() override {}
    bool releaseKeyFocus() override { return true; }
    void setModified(bool) override {}
    bool visible = false;
};

// Making the implementation is a step apart from construction, so a test can also use a window
// that has none. The window owns the implementation and deletes it in its destructor.
class TestWindow : public MainWindow {
public:
    // The base classes work through m_pImpl; impl is the same object under its own type, for tests
    // that call it directly.
    void attach() { m_pImpl = impl = new RecordingImpl(*this); }
    ~TestWindow() override { delete m_pImpl; }
    bool onEvent(unsigned id, EventData* data) override
    {
        events.push_back(id);
        // Returning true tells the asker that the size was filled in. With an x of 0 the window
        // names no size, and the event goes on to MainWindow like the others.
        if (id == kEventWindowIdealSize && idealSize.x > 0) {
            static_cast<SizeEventData*>(data)->size = idealSize;
            return true;
        }
        return MainWindow::onEvent(id, data);
    }
    RecordingImpl* impl = nullptr;
    std::vector<unsigned> events;
    Vosk::Point idealSize;
};

class WindowBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        // The link is global, so the previous one is kept and put back in TearDown; otherwise
        // later windows would reach an application that is gone.
        m_before = DETAIL::setWindowAppLink(&app);
        Vosk::Region::init();
    }
    void TearDown() override
    {
        Vosk::Region::deInit();
        DETAIL::setWindowAppLink(m_before);
    }
    WindowTesting::FakeApplication app;

private:
    DETAIL::WindowAppLink* m_before = nullptr;
};

// The first size equals the one getRect reports, so nothing is sent down; the second differs in
// width and gives one setRect.
TEST_F(WindowBaseTest, SetSizeForwardsOnlyADifferentSize)
{
    TestWindow window;
    window.attach();
    window.setSize(Vosk::Point{100, 50}, true);
    EXPECT_TRUE(g_calls.empty());
    window.setSize(Vosk::Point{120, 50}, true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"setRect 120x50"}));
}

TEST_F(WindowBaseTest, WillShowOnlyBeforeShowingAHiddenWindow)
{
    TestWindow unmade;
    unmade.show(true);
    EXPECT_EQ(unmade.events, (std::vector<unsigned>{kEventWindowWillShow}))
        << "without an implementation too";
    TestWindow window;
    window.attach();
    window.show(true);
    // The window is visible by now, so no event is sent, yet the call still reaches the
    // implementation: three calls against one event.
    window.show(true);
    window.show(false);
    EXPECT_EQ(window.events, (std::vector<unsigned>{kEventWindowWillShow}));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"show", "show", "hide"}));
}

// No two of the rectangles touch, so there is nothing to join: three calls come, in the order the
// rectangles were added.
TEST_F(WindowBaseTest, RegionIsInvalidatedRectangleByRectangle)
{
    TestWindow window;
    window.attach();
    Vosk::Region region;
    region.addFast(Vosk::Rect{0, 0, 10, 10});
    region.addFast(Vosk::Rect{20, 0, 30, 10});
    region.addFast(Vosk::Rect{0, 20, 10, 30});
    window.invalidateRegion(region);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"invalidate 0,0", "invalidate 20,0", "invalidate 0,20"}));
}

TEST_F(WindowBaseTest, IdealSizeIsAskedOfTheWindow)
{
    TestWindow window;
    window.attach();
    EXPECT_TRUE(window.impl->isIdealSize()) << "a window that names no ideal size has it";
    window.idealSize = Vosk::Point{100, 50};
    EXPECT_TRUE(window.impl->isIdealSize());
    // A width of 300 against the reported 100 makes the current size not ideal, and idealSize then
    // requests 300 by 50 through setRect.
    window.idealSize = Vosk::Point{300, 50};
    EXPECT_FALSE(window.impl->isIdealSize());
    window.impl->idealSize();
    EXPECT_EQ(g_calls.back(), "setRect 300x50");
}

// A width of 4000 is too large, and the whole size becomes (0, 0), including the height of 100
// that would fit. The other values come through unchanged, as does a size of 800 by 600.
TEST_F(WindowBaseTest, FixupDropsSizesOutsideTheDisplays)
{
    WindowState state;
    state.showState = WindowState::kShown;
    state.position = Vosk::Point{5, 6};
    state.size = Vosk::Point{4000, 100};
    state.kind = WindowState::kPanel;
    const WindowState fixed = WindowBase::fixupWindowState(state);
    EXPECT_EQ(fixed.size, (Vosk::Point{0, 0}));
    EXPECT_EQ(fixed.position, state.position);
    EXPECT_EQ(fixed.kind, state.kind);
    EXPECT_EQ(fixed.showState, state.showState);
    state.size = Vosk::Point{800, 600};
    EXPECT_EQ(WindowBase::fixupWindowState(state).size, state.size);
}

TEST_F(WindowBaseTest, MainWindowTurnsClosingIntoApplicationActions)
{
    TestWindow window;
    EventData none;
    EXPECT_TRUE(window.sendEvent(kEventWindowClosed, &none));
    EXPECT_EQ(app.quits, 1);
    EXPECT_FALSE(window.sendEvent(kEventWindowClosed, &none)) << "already quitting: not again";
    EXPECT_EQ(app.quits, 1);
    QueryEventData query;
    app.refuseQuit = true;
    // The result and the answer are separate: true says the query was handled, while the answer in
    // the event data says whether the window may close.
    EXPECT_TRUE(window.sendEvent(kEventWindowShouldClose, &query));
    EXPECT_FALSE(query.answer) << "the application's answer to the quit query";
}

} // namespace
