// Button: the mouse and key state machine and its signals.
#include "Vela/Button.h"

#include "Mirra/Event.h"
#include "Vela/Pane.h"

namespace Orvo::Vela {

Button::Button() = default;

Button& Button::style(const std::string& text, const char* styleClass)
{
    setCanOver(true);
    setPaintFunctor([](const Button& button, PaintContext& context) {
        button.m_drawer.drawTextPanelItem(button, context);
    });
    setInvalid(0);
    styleDefault(styleClass);
    setText(text);
    return *this;
}

orvo::symbol Button::getClassStatic()
{
    static const orvo::symbol sc_sId("Button");
    return sc_sId;
}

orvo::symbol Button::getClass() const
{
    return getClassStatic();
}

int Button::commonInterval(int index) const
{
    // Mouse events come through a pane; without one the timer request waits for it anyway.
    const Pane* pane = getPane();
    return pane ? pane->getCommonTimeInterval(static_cast<Pane::eCommonTimeIntervals>(index)) : 0;
}

// Delivers a waiting hover at once, so that listeners get it before the press, release or click
// that cuts the wait short. The timer is left running; callers set it anew afterwards.
void Button::flushHover()
{
    if (!m_bHoverPending)
        return;
    m_bHoverPending = false;
    hoverSignal();
}

Button::tSignalData Button::startPress(const Mirra::MouseEventData& data)
{
    const int delay = commonInterval(Pane::kButtonRepeatDelay);
    flushHover();
    // Hover and repeat share one timer. The pending hover is flushed first, so when this delay
    // ends onTimer takes the repeat path.
    setTimer(delay);
    const tSignalData payload{data.modifiers, true, m_bAfterDoubleClick};
    pressSignal(&payload, data.point);
    return payload;
}

void Button::onMouse(unsigned id, Mirra::MouseEventData* data)
{
    switch (id) {
    case Mirra::kEventMouseEntered:
        enterSignal();
        if (m_iHoverDelay > 0) {
            m_bHoverPending = true;
            setTimer(m_iHoverDelay);
        }
        break;
    case Mirra::kEventMouseExited:
        leaveSignal();
        m_bAfterDoubleClick = false;
        // A hover still waiting when the mouse leaves is dropped, not delivered.
        if (m_bHoverPending) {
            m_bHoverPending = false;
            setTimer(0);
        }
        break;
    case kWidgetMouseLeftPress: {
        m_bAfterDoubleClick = false;
        startPress(*data);
        break;
    }
    case kWidgetMouseLeftRelease:
        flushHover();
        setTimer(0);
        m_bAfterDoubleClick = false;
        releaseSignal();
        break;
    case kWidgetMouseLeftClick: {
        flushHover();
        setTimer(0);
        // Built before the flag is cleared, so the click that ends a double click still carries
        // the mark.
        const tSignalData payload{data->modifiers, true, m_bAfterDoubleClick};
        m_bAfterDoubleClick = false;
        clickSignal(&payload);
        break;
    }
    case kWidgetMouseRightClick:
        secondaryClickSignal(data);
        break;
    case kWidgetMouseLeftDoubleClick: {
        m_bAfterDoubleClick = true;
        const tSignalData payload = startPress(*data);
        // With double clicks disabled the second press counts as an ordinary click, so fast
        // clicking loses none.
        if (m_bDoubleClickEnabled)
            doubleClickSignal(&payload);
        else
            clickSignal(&payload);
        break;
    }
    default:
        break;
    }
}

bool Button::onKey(unsigned id, Mirra::KeyEventData* data)
{
    // Modifiers are masked off, so Return matches with or without them.
    if (id != Mirra::kEventKeyDown || (data->key & Mirra::kKeyCodeMask) != Mirra::kKeyReturn)
        return false;
    const tSignalData payload{data->key & Mirra::kKeyModifierMask, data->firstPress, false};
    if (m_iKeyMode == 1)
        clickSignal(&payload);
    else if (m_iKeyMode == 2)
        doubleClickSignal(&payload);
    // Return is consumed even when the key mode is neither 1 nor 2 and no signal was sent.
    return true;
}

void Button::onTimer()
{
    // The hover fires once and does not restart the timer, whereas a repeat restarts it with the
    // shorter or longer interval the pane supplies.
    if (m_bHoverPending) {
        m_bHoverPending = false;
        hoverSignal();
        return;
    }
    repeatSignal();
    setTimer(commonInterval(Pane::kButtonRepeatInterval));
}

} // namespace Orvo::Vela
