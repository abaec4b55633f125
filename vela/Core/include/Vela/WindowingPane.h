#pragma once
// WindowingPane: the pane whose platform operations (cursor, key focus, text input, relative mouse
// moves, screen coordinates) go to the framework window that getWindow() returns; the clipboard,
// the pointer position and the file dialog need no window.
// It also handles the window's loss of key status before it falls back to the pane's event
// routing. Outside the window template getWindow() returns null, and every forwarding operation
// does nothing (the clipboard, which needs no window, still works). Main thread only.
#include <Vela/Pane.h>

namespace Orvo::Vela {

class WindowingPane : public Pane {
public:
    WindowingPane() = default;
    ~WindowingPane() override = default;

    // The window's cursor: entry `cursor` of the framework's standard cursor table.
    void setCursor(eStdCursor cursor) override;
    // Moves the pointer (screen coordinates), with or without a window.
    void setCursorPos(const Vosk::Point& screenPoint) override;
    void setCursor(void* platformCursor) override;
    void resetCursor() override;
    // translateToWindow, then the window's conversion to screen coordinates.
    Vosk::Point translateToScreen(Vosk::Point point) const override;
    void startRelativeMouseMove() override;
    void stopRelativeMouseMove() override;
    // The clipboard's plain text, or an empty string.
    std::string getTextFromClipboard() override;
    void copyToClipboard(const std::string& text) override;
    // Makes `client` the window's text-input client; textInputEnd clears it.
    void textInputStart(Mirra::TextInputBase* client) override;
    void textInputEnd() override;
    void textInputResetMarkedRange() override;
    // Runs the open (or, with `save`, the save) panel modally, starting at `initial`; when the user
    // confirms, `chosen` is called with the chosen file (an empty callable then throws
    // std::bad_function_call).
    void openFileDialog(bool save, const std::string& caption, const boost::filesystem::path& initial,
                        std::function<void(const boost::filesystem::path&)> chosen) override;
    // Drag-and-drop ids (1300 to 1399) go to onDragDrop; 1000009 (the window resigns key status)
    // kills the focus, 1000007 (it lost key status) forgets the over and down widgets, both
    // answering true. Other ids go to the pane's routing.
    bool onEvent(unsigned eventId, Mirra::EventData* data) override;
    // A drag-and-drop request (1300; other ids answer false): offered to the located widget and then
    // its ancestors, each with the point relative to itself, until one takes it.
    bool onDragDrop(unsigned eventId, Mirra::EventData* data);
    // Changes the framework's modal key input flag only while it is set.
    void setModalKeyInput(bool modal) override;
    void setKeyFocus() override;
    // Invalidates the focus widget and forgets it.
    void killFocus() override;

protected:
    // getWindow() of a const pane.
    Mirra::WindowBase* window() const { return const_cast<WindowingPane*>(this)->getWindow(); }
};

} // namespace Orvo::Vela
