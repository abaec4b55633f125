#pragma once
// Switcher: a text panel that holds an integer value in a range (min to min + count - 1) and steps
// it to the next value, wrapping from the last to the first, on each left click or Return key. Its
// style-sheet picture shows the value through the animation frame: with "animations_for_range" n,
// the frame is the state's base frame + n x (value - min) / count.
//
// It notifies its handlers (valueSignal) only when its value changes: by a click, by Return, by
// the range clamp of style, or by setValue with notification. setValue without notification
// changes the value silently. Signals are emitted on the main thread; each takes a mutex of its
// own.
#include <Vela/Signal.h>
#include <Vela/TextPanel.h>

namespace Orvo::Mirra {
struct KeyEventData;
struct MouseEventData;
} // namespace Orvo::Mirra

namespace Orvo::Vela {

class Switcher : public TextPanel<Switcher> {
public:
    Switcher();

    // Sets the switcher up after its insertion: hoverable, the text, the range, the value clamped
    // into it (notifying a change), the frame hook, the panel-and-text painter, a full repaint, the
    // default styling with the style class and the text again.
    Switcher& style(const std::string& text, int min, int count, const char* styleClass);

    static orvo::symbol getClassStatic();
    orvo::symbol getClass() const override;

    // Stores a new value (any value, also outside the range), repaints, and emits valueSignal when
    // `notify`; the current value changes nothing.
    void setValue(int value, bool notify);
    int getValue() const { return m_iValue; }
    int getMin() const { return m_iMin; }
    int getCount() const { return m_iCount; }
    // Adds the value's share of "animations_for_range" to a frame index; nothing when either the
    // frame count or the range count is not positive.
    void recalcAnimationIndex(int& index) const;

    // Left click steps the value; left double click and right click emit their signals.
    void onMouse(unsigned id, Mirra::MouseEventData* data) override;
    // Return key-down (any modifiers) steps the value and is consumed; other keys: false.
    bool onKey(unsigned id, Mirra::KeyEventData* data) override;
    void onStyleSheetChanged() override;

    // The new value after each change.
    Signal<void(int)> valueSignal;
    Signal<void(const Mirra::MouseEventData*)> doubleClickSignal;
    Signal<void(const Mirra::MouseEventData*)> secondaryClickSignal;

protected:
    // The next value: the first after the last, else one up; stored and notified when it differs.
    void step();

    int m_iValue = 0;
    int m_iMin = 0;
    int m_iCount = 2;
    int m_iAnimationsForRange = 0;
};

} // namespace Orvo::Vela
