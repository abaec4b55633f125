// The windowing pane without a window: the forwarding operations do nothing, the loss of key
// status forgets the addressed widgets, and the clipboard works.
#include <gtest/gtest.h>

#include <Mirra/Event.h>
#include <Mirra/InputState.h>
#include <OrvoPlatform/HeadlessDisplay.h>
#include <Vela/WindowingPane.h>

#include "WidgetTestSupport.h"

using namespace VelaTest;
using Orvo::Vela::WindowingPane;

TEST(WindowingPane, WithoutAWindowForwardingDoesNothing)
{
    WindowingPane pane;
    EXPECT_EQ(pane.getWindow(), nullptr);
    EXPECT_EQ(pane.translateToScreen(Point{3, 4}), (Point{3, 4}));
    pane.setCursor(static_cast<void*>(nullptr));
    pane.resetCursor();
    pane.setKeyFocus();
    pane.startRelativeMouseMove();
    pane.stopRelativeMouseMove();
    pane.textInputStart(nullptr);
    pane.textInputEnd();
    pane.textInputResetMarkedRange();
    pane.setModalKeyInput(true);
    EXPECT_FALSE(Orvo::Mirra::InputState::getModalKeyInput()) << "a clear flag stays clear";
}

TEST(WindowingPane, LosingKeyStatusForgetsOverDownAndFocus)
{
    WindowingPane pane;
    pane.setSize(Point{100, 100});
    auto root = makeWidget();
    pane.setRoot(root, "root");
    auto a = addChild(*root, "a", Rect{0, 0, 50, 50});
    runUpdate(pane);
    pane.setOver(a);
    pane.setDown(a);
    a->setFocus();
    ASSERT_EQ(pane.getFocus(), nullptr) << "a plain widget takes no focus";

    EXPECT_TRUE(pane.onEvent(Orvo::Mirra::kEventWindowLostKey, nullptr));
    EXPECT_EQ(pane.getOver(), nullptr);
    EXPECT_EQ(pane.getDown(), nullptr);

    a->m_uFlags |= Widget::kFlagCanFocus;
    a->setFocus();
    ASSERT_EQ(pane.getFocus(), a.get());
    runUpdate(pane);
    EXPECT_TRUE(pane.onEvent(Orvo::Mirra::kEventWindowResigningKey, nullptr));
    EXPECT_EQ(pane.getFocus(), nullptr);
    EXPECT_NE(a->getInvalidAspects(), 0u) << "the former focus widget is repainted";
}

TEST(WindowingPane, ClipboardText)
{
    WindowingPane pane;
    pane.copyToClipboard("Kanal A – Phono");
    EXPECT_EQ(pane.getTextFromClipboard(), "Kanal A – Phono");
}

TEST(WindowingPane, DragRequestGoesUpFromTheLocatedWidget)
{
    // The child under the point takes no drops; its parent takes it and sees the point relative to
    // itself. Other drag-and-drop ids are not dispatched.
    WindowingPane pane;
    pane.setSize(Point{100, 100});
    auto root = makeWidget();
    pane.setRoot(root, "root");
    auto parent = addChild(*root, "parent", Rect{10, 10, 90, 90});
    auto child = addChild(*parent, "child", Rect{5, 5, 30, 30});
    runUpdate(pane);
    Point seen{-1, -1};
    auto handler = std::make_shared<Orvo::Vela::DragDropEventTarget::tDropHandler>();
    handler->m_fnOnRequest = [&](Orvo::Mirra::DragDropRequestEventData* r) {
        seen = r->position;
        return true;
    };
    parent->m_collDropHandlers = {handler};
    Orvo::Mirra::DragDropRequestEventData request;
    request.position = Point{20, 25};
    EXPECT_TRUE(pane.onEvent(Orvo::Mirra::kEventDragOver, &request));
    EXPECT_EQ(seen, (Point{10, 15}));
    EXPECT_EQ(request.position, (Point{20, 25})) << "the point is restored";
    EXPECT_EQ(pane.getMousePos(), (Point{20, 25}));
    EXPECT_FALSE(pane.onEvent(Orvo::Mirra::kEventDrop, &request));

    request.position = Point{95, 95}; // on the root, which takes nothing
    EXPECT_FALSE(pane.onEvent(Orvo::Mirra::kEventDragOver, &request));
}

TEST(WindowingPane, FileDialogHandsOverTheConfirmedFile)
{
    using orvo::platform::headless::HeadlessDisplay;
    HeadlessDisplay::current().reset();
    WindowingPane pane;
    std::vector<std::string> chosen;
    const auto record = [&](const boost::filesystem::path& p) { chosen.push_back(p.string()); };
    HeadlessDisplay::current().answerNextFilePanel(
        orvo::platform::display::FilePanelAnswer{true, {"/tmp/presets/studio.txt"}});
    pane.openFileDialog(true, "Save Preset", "/tmp/presets/live.txt", record);
    pane.openFileDialog(false, "Open Preset", "/tmp", record); // unanswered: cancelled
    EXPECT_EQ(chosen, (std::vector<std::string>{"/tmp/presets/studio.txt"}));
    const auto& panel = HeadlessDisplay::current().shownFilePanels().front().panel;
    EXPECT_EQ(panel.title, "Save Preset");
    EXPECT_TRUE(panel.save);
    EXPECT_EQ(panel.nameFieldValue, "live.txt");

    HeadlessDisplay::current().answerNextFilePanel(
        orvo::platform::display::FilePanelAnswer{true, {"/tmp/a.txt"}});
    EXPECT_THROW(pane.openFileDialog(false, "Open", "/tmp", nullptr), std::bad_function_call);
    HeadlessDisplay::current().reset();
}
