// The windowing pane without a window: the forwarding operations do nothing, the loss of key
// status forgets the addressed widgets, and the clipboard works.
#include <gtest/gtest.h>

#include <Mirra/Event.h>
#include <Mirra/InputState.h>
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
