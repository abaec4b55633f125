#pragma once
// Button: the push button. A text panel that turns the widget mouse events and the Return key into
// signals: presses, releases, clicks, double clicks, right clicks, pointer entry and exit,
// auto-repeat ticks while the left button is held, and a delayed hover notice.
//
// Signals are emitted on the main thread, from the pane's event routing and timer ticks; the
// payload pointer is valid only while the signal is being emitted. Each signal takes a mutex of its
// own, so connecting from another thread is safe.
//
// The pane's rules decide what arrives: a click needs the press and the release over the button,
// and in a double click the double-click event takes the place of the second click. The repeat
// timer runs from a left press to the left release or click wherever the pointer is.
#include <Vela/Signal.h>
#include <Vela/TextPanel.h>
#include <Vosk/Point.h>

namespace Orvo::Mirra {
struct KeyEventData;
struct MouseEventData;
} // namespace Orvo::Mirra

namespace Orvo::Vela {

namespace ButtonImpl {

// The payload of the press, click and double-click signals.
struct tSignalData {
    // The mouse record's modifiers, or the modifier bits of the key word.
    unsigned m_uModifiers = 0;
    // Always true for mouse events; false for an auto-repeated Return.
    bool m_bFirstPress = true;
    // True on the signals of a left double click (the second press of a double click).
    bool m_bAfterDoubleClick = false;
};

} // namespace ButtonImpl

class Button : public TextPanel<Button> {
public:
    using tSignalData = ButtonImpl::tSignalData;

    Button();

    // Sets the button up after its insertion: hoverable, the panel-and-text painter, a full
    // repaint, the default styling with the style class, then the text.
    Button& style(const std::string& text, const char* styleClass);

    static orvo::symbol getClassStatic();
    orvo::symbol getClass() const override;

    void onMouse(unsigned id, Mirra::MouseEventData* data) override;
    // Return key-down: the signal of the key mode; always consumed. Other keys: false.
    bool onKey(unsigned id, Mirra::KeyEventData* data) override;
    void onTimer() override;

    // Left press and the press of a left double click, with the point in widget coordinates.
    Signal<void(const tSignalData*, const Vosk::Point&)> pressSignal;
    // Left click; a left double click while double-click handling is off; Return in key mode 1.
    Signal<void(const tSignalData*)> clickSignal;
    // A left double click while double-click handling is on; Return in key mode 2.
    Signal<void(const tSignalData*)> doubleClickSignal;
    Signal<void()> enterSignal;
    // Right click, with the click's record.
    Signal<void(const Mirra::MouseEventData*)> secondaryClickSignal;
    // Each auto-repeat tick while the left button is held.
    Signal<void()> repeatSignal;
    // The hover wait ran out, or a press, release or click cut it short.
    Signal<void()> hoverSignal;
    Signal<void()> leaveSignal;
    // Left release.
    Signal<void()> releaseSignal;

    // What Return does: 1 emits clickSignal, 2 doubleClickSignal, other values nothing.
    int m_iKeyMode = 0;
    // The hover wait in widget-timer ticks; 0 or less: no hover wait.
    int m_iHoverDelay = 0;
    // A left double click emits doubleClickSignal instead of clickSignal.
    bool m_bDoubleClickEnabled = false;

private:
    // Emits the pending hover notice at once.
    void flushHover();
    // A left press or double-click press: the hover notice, the repeat timer's first delay and
    // pressSignal; answers the payload it emitted.
    tSignalData startPress(const Mirra::MouseEventData& data);
    int commonInterval(int index) const;

    bool m_bAfterDoubleClick = false;
    bool m_bHoverPending = false;
};

} // namespace Orvo::Vela
