/*
 * Connects a pane to its platform window: cursor, relative mouse movement, text input and key
 * focus calls go to window() and do nothing while there is none. The clipboard and the file dialog
 * work without that window. Incoming events enter through onEvent(), which sends the drag range to
 * onDragDrop(), handles the loss of key status itself and leaves the rest to Pane. A drag request
 * is first offered to the filters and then climbs from the widget under the pointer towards the
 * root until one takes it.
 */
#include "Vela/WindowingPane.h"

#include <Mirra/ClipBoard.h>
#include <Mirra/ClipBoardFormat.h>
#include <Mirra/CursorManager.h>
#include <Mirra/DragDropEventData.h>
#include <Mirra/Event.h>
#include <Mirra/FileDialog.h>
#include <Mirra/InputState.h>
#include <Mirra/WindowBase.h>

namespace Orvo::Vela {

using Vosk::Point;

void WindowingPane::setCursor(eStdCursor cursor)
{
    // The value indexes the cursor table, so anything outside 0 to kNumStdCursors - 1 is ignored
    // and the current cursor stays.
    if (int(cursor) < 0 || int(cursor) >= int(Mirra::kNumStdCursors))
        return;
    // The cast selects the overload that takes a platform handle.
    setCursor(static_cast<void*>(Mirra::CursorManager::s_hStdCursors[cursor]));
}

void WindowingPane::setCursorPos(const Point& screenPoint)
{
    Mirra::CursorManager::setCursorPos(screenPoint);
}

void WindowingPane::setCursor(void* platformCursor)
{
    if (Mirra::WindowBase* w = window())
        w->setCursor(platformCursor);
}

void WindowingPane::resetCursor()
{
    if (Mirra::WindowBase* w = window())
        w->resetCursor();
}

// Goes through window coordinates, which toScreen() then changes in place. Without a window the
// result stays in window coordinates.
Point WindowingPane::translateToScreen(Point point) const
{
    Point p = translateToWindow(point);
    if (Mirra::WindowBase* w = window())
        w->toScreen(p);
    return p;
}

void WindowingPane::startRelativeMouseMove()
{
    if (Mirra::WindowBase* w = window())
        w->startRelativeMouseMove();
}

void WindowingPane::stopRelativeMouseMove()
{
    if (Mirra::WindowBase* w = window())
        w->stopRelativeMouseMove();
}

// An empty result can mean either that the clipboard has no text or that its text is empty.
std::string WindowingPane::getTextFromClipboard()
{
    Mirra::TextClipBoardFormat format;
    return Mirra::ClipBoard::getFormat(format) ? format.getValue() : std::string();
}

void WindowingPane::copyToClipboard(const std::string& text)
{
    Mirra::TextClipBoardFormat format;
    format.setValue(text);
    Mirra::ClipBoard::setFormat(format);
}

// The window holds one client at a time, so a new start replaces the previous one. The client must
// stay alive until textInputEnd(), which clears the entry no matter who set it.
void WindowingPane::textInputStart(Mirra::TextInputBase* client)
{
    if (Mirra::WindowBase* w = window())
        w->m_pTextInput = client;
}

void WindowingPane::textInputEnd()
{
    if (Mirra::WindowBase* w = window())
        w->m_pTextInput = nullptr;
}

void WindowingPane::textInputResetMarkedRange()
{
    if (Mirra::WindowBase* w = window())
        w->textInputResetMarkedRange();
}

void WindowingPane::openFileDialog(bool save, const std::string& caption,
                                   const boost::filesystem::path& initial,
                                   std::function<void(const boost::filesystem::path&)> chosen)
{
    Mirra::FileDialog dialog;
    dialog.setCaption(caption);
    dialog.setInitialFileOrDirectory(Vosk::FileName(initial));
    // The dialog is modal, so chosen runs before this method returns, and not at all if the user
    // cancels. It must hold a callable, since calling an empty std::function throws.
    if (dialog.doModal(save ? Mirra::FileDialog::kSaveFile : Mirra::FileDialog::kOpenFile, nullptr))
        chosen(boost::filesystem::path(dialog.getFileName().getFilesystemPath()));
}

bool WindowingPane::onDragDrop(unsigned eventId, Mirra::EventData* data)
{
    if (eventId != Mirra::kEventDragOver || !data)
        return false;
    auto* request = static_cast<Mirra::DragDropRequestEventData*>(data);
    // The pointer position is stored even if no widget takes the request.
    m_ptMouse = request->position;
    const auto [filtered, target] = filterDragDropRequestEventAndLocateTarget(eventId, request);
    if (filtered)
        return true;
    const Point windowPoint = request->position;
    // The shared pointer keeps the current widget alive while its handler runs, even if that
    // handler removes it from the tree.
    for (std::shared_ptr<Widget> w = target; w;
         w = w->getParent() ? w->getParent()->shared_from_this() : nullptr) {
        // Each widget sees the position relative to its own corner: window point (120, 80) becomes
        // (20, 30) for a widget at (100, 50) and (110, 70) for a parent at (10, 10). It is
        // restored after each call, so the caller gets the window position back.
        request->position = Point{windowPoint.x - w->getAbsPos().x, windowPoint.y - w->getAbsPos().y};
        const bool taken = w->onEvent(eventId, request);
        request->position = windowPoint;
        if (taken)
            return true;
    }
    return false;
}

bool WindowingPane::onEvent(unsigned eventId, Mirra::EventData* data)
{
    // Tested before the switch, so drag events do not reach Pane::onEvent(), even when
    // onDragDrop() declines them.
    if (eventId >= Mirra::kEventDragDropRangeFirst && eventId <= Mirra::kEventDragDropRangeLast)
        return onDragDrop(eventId, data);
    switch (eventId) {
    case Mirra::kEventWindowResigningKey:
        killFocus();
        return true;
    case Mirra::kEventWindowLostKey:
        // Without key status the window may miss the matching mouse events, so no widget is left
        // marked as hovered or pressed.
        setOver(nullptr);
        setDown(nullptr);
        return true;
    default:
        return Pane::onEvent(eventId, data);
    }
}

void WindowingPane::setModalKeyInput(bool modal)
{
    if (Mirra::InputState::getModalKeyInput())
        Mirra::InputState::setModalKeyInput(modal);
}

// Asks the platform window for the keyboard; which widget has the focus inside the pane does not
// change.
void WindowingPane::setKeyFocus()
{
    if (Mirra::WindowBase* w = window())
        w->setKeyFocus();
}

void WindowingPane::killFocus()
{
    if (m_pFocus) {
        // Invalidated while the pointer is still set, so the widget is repainted without its focus
        // look.
        m_pFocus->setInvalid(0);
        m_pFocus = nullptr;
    }
}

} // namespace Orvo::Vela
