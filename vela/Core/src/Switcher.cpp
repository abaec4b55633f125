// Switcher: a stepped value, its signals and its animation frame.
#include "Vela/Switcher.h"

#include "Mirra/Event.h"
#include "Vela/Pane.h"
#include "Vela/StyleProperties.h"

namespace Orvo::Vela {

Switcher::Switcher() = default;

// Brings the current value into the new range: with min 0 and count 3, a value of 5 becomes 2. The
// signal fires only if that changed the value.
Switcher& Switcher::style(const std::string& text, int min, int count, const char* styleClass)
{
    setCanOver(true);
    setText(text);
    m_iMin = min;
    m_iCount = count;
    // Literal for any count: with a count of 0 or less the last value lies below the first, so a
    // value at or above the first becomes min + count - 1.
    const int last = m_iMin + m_iCount - 1;
    const int clamped = m_iValue < m_iMin ? m_iMin : (m_iValue > last ? last : m_iValue);
    if (clamped != m_iValue) {
        m_iValue = clamped;
        valueSignal(m_iValue);
        setInvalid(0);
    }
    // The hook captures this, so it is valid only as long as the drawer belongs to this very
    // object.
    m_drawer.m_fnAnimationHook = [this](int& index) { recalcAnimationIndex(index); };
    setPaintFunctor(
        [](const Switcher& sw, PaintContext& context) { sw.m_drawer.drawTextPanelItem(sw, context); });
    setInvalid(0);
    styleDefault(styleClass);
    // With the text unchanged, this second call only repeats the automatic sizing, now that the
    // style class is set.
    setText(text);
    return *this;
}

orvo::symbol Switcher::getClassStatic()
{
    static const orvo::symbol sc_sId("Switcher");
    return sc_sId;
}

orvo::symbol Switcher::getClass() const
{
    return getClassStatic();
}

// Takes the value as it is, without the clamping of style(). With notify off the widget is still
// repainted.
void Switcher::setValue(int value, bool notify)
{
    if (value == m_iValue)
        return;
    m_iValue = value;
    if (notify)
        valueSignal(m_iValue);
    setInvalid(0);
}

// Shifts the frame by the value's share of the range: 12 animations, min 1, count 4 and value 3
// add 12 * 2 / 4 = 6. Multiplying before dividing keeps the integer result exact to the frame, and
// the guard rules out a division by zero.
void Switcher::recalcAnimationIndex(int& index) const
{
    if (m_iAnimationsForRange > 0 && m_iCount > 0)
        index += m_iAnimationsForRange * (m_iValue - m_iMin) / m_iCount;
}

// Goes round the range: with min 0 and count 3 the values run 0, 1, 2, 0. With a count of 1 the
// value at min stays, and no signal is sent.
void Switcher::step()
{
    const int next = m_iValue == m_iMin + m_iCount - 1 ? m_iMin : m_iValue + 1;
    if (next == m_iValue)
        return;
    m_iValue = next;
    valueSignal(m_iValue);
    setInvalid(0);
}

void Switcher::onMouse(unsigned id, Mirra::MouseEventData* data)
{
    switch (id) {
    case kWidgetMouseLeftClick:
        step();
        break;
    case kWidgetMouseLeftDoubleClick:
        doubleClickSignal(data);
        break;
    case kWidgetMouseRightClick:
        secondaryClickSignal(data);
        break;
    default:
        break;
    }
}

bool Switcher::onKey(unsigned id, Mirra::KeyEventData* data)
{
    // Bits outside the key code mask are ignored in the comparison with Return.
    if (id != Mirra::kEventKeyDown || (data->key & Mirra::kKeyCodeMask) != Mirra::kKeyReturn)
        return false;
    step();
    return true;
}

void Switcher::onStyleSheetChanged()
{
    // The current number is the fallback, so a sheet without this property leaves it unchanged.
    m_iAnimationsForRange = getStyleProperty<int>(properties::animationsForRange, m_iAnimationsForRange);
    TextPanel<Switcher>::onStyleSheetChanged();
}

} // namespace Orvo::Vela
