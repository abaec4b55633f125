// Pane: mouse and key routing.
#include <Mirra/DragDropEventData.h>
#include <Mirra/Event.h>

#include "Vela/HelpManager.h"
#include "Vela/Pane.h"

namespace Orvo::Vela {

using Vosk::Point;

namespace {

// Both points are in window coordinates, so the result may lie outside the widget: window point
// (50, 20) against a widget at (60, 10) gives (-10, 10).
Point relativeTo(const Point& windowPoint, const Widget& w)
{
    return Point{windowPoint.x - w.getAbsPos().x, windowPoint.y - w.getAbsPos().y};
}

// The lowest button number recorded as pressed, or 0 when none is.
unsigned lowestPressed(const std::array<bool, Pane::kButtonSlots>& pressed)
{
    for (unsigned k = 0; k < Pane::kButtonSlots; ++k)
        if (pressed[k])
            return k;
    // kButtonSlots, one past the last slot, stands for no pressed button. Callers must compare
    // with it before they build an event id from the number.
    return Pane::kButtonSlots;
}

} // namespace

bool Pane::onEvent(unsigned eventId, Mirra::EventData* data)
{
    // The id alone decides the cast, so ids 1000 to 1099 must come with MouseEventData and 1100 to
    // 1199 with KeyEventData. Any other id is reported as unhandled.
    if (eventId >= 1000 && eventId <= 1099)
        return onMouse(eventId, static_cast<Mirra::MouseEventData*>(data));
    if (eventId >= 1100 && eventId <= 1199)
        return onKey(eventId, static_cast<Mirra::KeyEventData*>(data));
    return false;
}

// Returns the located widget with a flag that onMouse reads as "swallowed". Overlays are asked
// from last to first, the reverse of the order in which paintRegion draws them, so the one drawn
// on top wins; the root is asked last.
Widget::LocateResult Pane::filterMouseEventAndLocateTarget(unsigned id, Mirra::MouseEventData* data) const
{
    const std::pair<unsigned, Mirra::MouseEventData*> event{id, data};
    for (std::size_t i = m_collOverlays.size(); i > 0; --i) {
        const std::shared_ptr<Widget> overlay = m_collOverlays[i - 1];
        Widget::LocateResult r = Widget::locateTarget(*overlay, event, data->point);
        if (r.second)
            return r;
    }
    if (!m_pRoot)
        return {false, nullptr};
    const std::shared_ptr<Widget> root = m_pRoot;
    return Widget::locateTarget(*root, event, data->point);
}

// Keeps the search order of the mouse variant, but takes the point from the request's position
// field.
Widget::LocateResult
Pane::filterDragDropRequestEventAndLocateTarget(unsigned id, Mirra::DragDropRequestEventData* data) const
{
    const std::pair<unsigned, Mirra::DragDropRequestEventData*> event{id, data};
    for (std::size_t i = m_collOverlays.size(); i > 0; --i) {
        const std::shared_ptr<Widget> overlay = m_collOverlays[i - 1];
        Widget::LocateResult r = Widget::locateTarget(*overlay, event, data->position);
        if (r.second)
            return r;
    }
    if (!m_pRoot)
        return {false, nullptr};
    const std::shared_ptr<Widget> root = m_pRoot;
    return Widget::locateTarget(*root, event, data->position);
}

// The drag-and-drop source gets the event first, and onMouse runs only if it answers
// kSourceIgnored, so the two don't both act on one event.
void Pane::sendButtonEvent(Widget& w, unsigned id, Mirra::MouseEventData* data)
{
    if (w.handleDragDropSourceMouse(id, data, this) == DragDropSource::kSourceIgnored)
        w.onMouse(id, data);
}

// Sends a fresh record instead of the caller's data, because the point must be in the receiver's
// own coordinates. An exit also goes to the drop source handler, ahead of onMouse.
void Pane::sendMouseEvent(Widget& w, unsigned id, const Point& local, unsigned modifiers)
{
    Mirra::MouseEventData record;
    record.point = local;
    record.modifiers = modifiers;
    if (id == Mirra::kEventMouseExited)
        w.handleDropSourceMouseEvent(Mirra::kEventMouseExited, &record);
    w.onMouse(id, &record);
}

// Brings the pane to the state of a pointer over nothing; the call without a target sends the
// outstanding exit event. m_pDown is kept, so a widget held down still gets its release after the
// pointer has left.
void Pane::handleLeave(unsigned modifiers)
{
    if (m_fnOverChanged)
        m_fnOverChanged(nullptr);
    if (m_pHelpManager)
        m_pHelpManager->resetContextHelpAction();
    checkMouseLeaveEnter(nullptr, m_ptMouse, modifiers);
    m_bDoubleClicked = false;
}

bool Pane::onMouse(unsigned id, Mirra::MouseEventData* data)
{
    if (!m_pRoot)
        return false;
    m_ptMouse = data->point;
    Widget::LocateResult located{false, nullptr};
    // An exit has no widget under the pointer, so the search is skipped and target stays null.
    if (id != Mirra::kEventMouseExited)
        located = filterMouseEventAndLocateTarget(id, data);
    // Held for the whole routing: a handler may remove the target from the tree.
    const std::shared_ptr<Widget> target = located.second;
    const Point local = target ? relativeTo(m_ptMouse, *target) : Point{};

    // A widget held down owns the mouse: neither the swallow flag nor the filter may cut it off
    // from its drags and release. The filter also runs for events that are already swallowed, and
    // its target may be null.
    if (!m_pDown) {
        bool swallowed = located.first;
        if (m_fnMouseFilter && m_fnMouseFilter(target.get(), id, data))
            swallowed = true;
        // A swallowed event counts as handled, and the widgets see it as the pointer leaving.
        if (swallowed) {
            handleLeave(data->modifiers);
            return true;
        }
    }

    switch (id) {
    case Mirra::kEventMouseButton: {
        auto* button = static_cast<Mirra::MouseButtonEventData*>(data);
        if (button->action == Mirra::kMouseButtonRelease)
            onMouseButtonReleasedEvent(target, button);
        else
            onMouseButtonPressedEvent(button, target, local);
        break;
    }
    case Mirra::kEventMouseDragged: {
        const unsigned k = lowestPressed(m_buttonPressed);
        // A recorded button without m_pDown means the pressed widget was given up during the
        // press. The drag then goes to the widget under the pointer.
        if (!m_pDown) {
            if (k == kButtonSlots || !target)
                break;
            setOver(target);
            if (Widget* over = m_pOver) {
                const std::shared_ptr<Widget> held = over->shared_from_this();
                Mirra::MouseEventData record;
                record.point = relativeTo(m_ptMouse, *held);
                record.modifiers = data->modifiers;
                sendButtonEvent(*held, widgetMouseEventId(kWidgetMouseKindDrag, k), &record);
            }
            break;
        }
        // The pressed widget keeps receiving the drag wherever the pointer is, with points
        // relative to itself. The over state moves to another widget only if the pressed one
        // carries kFlagOverFollowsDrag.
        const std::shared_ptr<Widget> down = m_pDown->shared_from_this();
        if (target.get() != down.get()) {
            down->setInvalid(0);
            if (target && down->hasFlags(Widget::kFlagOverFollowsDrag))
                setOver(target);
        }
        if (k == kButtonSlots)
            break;
        Mirra::MouseEventData record;
        record.point = relativeTo(m_ptMouse, *down);
        record.modifiers = data->modifiers;
        sendButtonEvent(*down, widgetMouseEventId(kWidgetMouseKindDrag, k), &record);
        break;
    }
    case Mirra::kEventMouseMoved:
        // Exit and enter events go out before the move, so a widget hears of the entry before its
        // first move.
        checkMouseLeaveEnter(target, m_ptMouse, data->modifiers);
        if (m_pOver) {
            const std::shared_ptr<Widget> over = m_pOver->shared_from_this();
            // Runs on each move over a widget, not just when the widget changes.
            if (m_fnOverChanged)
                m_fnOverChanged(over.get());
            if (m_pHelpManager)
                contextHelp(m_ptMouse);
            sendMouseEvent(*over, Mirra::kEventMouseMoved, local, data->modifiers);
        }
        break;
    case Mirra::kEventMouseWheel:
        // Wheel turns are dropped while a widget is held down.
        if (target && !m_pDown) {
            const auto* wheel = static_cast<Mirra::MouseWheelEventData*>(data);
            Mirra::MouseWheelEventData record;
            record.point = local;
            record.modifiers = wheel->modifiers;
            // The sign is flipped: a delta of one unit reaches onWheel as -1.
            record.delta = -wheel->delta / Mirra::MouseWheelEventData::getDeltaUnit();
            record.axis = wheel->axis;
            target->onWheel(&record);
        }
        break;
    case Mirra::kEventMouseEntered:
        if (m_fnOverChanged)
            m_fnOverChanged(nullptr);
        // Only the over state is set here. m_pEntered stays as it was, so the enter event follows
        // with the next move.
        setOver(target);
        break;
    case Mirra::kEventMouseExited:
        handleLeave(data->modifiers);
        break;
    case Mirra::kEventMouseRelativeMove:
        if (m_pOver) {
            const std::shared_ptr<Widget> over = m_pOver->shared_from_this();
            over->onMouse(Mirra::kEventMouseRelativeMove, data);
        }
        break;
    default:
        break;
    }
    return true;
}

// Climbs from the over widget to the nearest one with a help id of 0 or more, and stops there even
// if that one has no text or its clip rect misses the point; help is then reset. The action gets
// the over widget, not the carrier. Callers must have checked m_pHelpManager.
void Pane::contextHelp(const Point& windowPoint)
{
    const Widget* carrier = m_pOver;
    while (carrier && carrier->m_iHelpId < 0)
        carrier = carrier->getParent();
    if (carrier && !carrier->getClipRect().isEmpty() && carrier->getClipRect().contains(windowPoint)) {
        auto it = m_pHelpManager->m_collHelpTexts.find(static_cast<unsigned>(carrier->m_iHelpId));
        if (it != m_pHelpManager->m_collHelpTexts.end()) {
            m_pHelpManager->performContextHelpAction(m_pOver, it->second);
            return;
        }
    }
    m_pHelpManager->resetContextHelpAction();
}

void Pane::onMouseButtonPressedEvent(Mirra::MouseButtonEventData* data, const std::shared_ptr<Widget>& target,
                                     const Point& local)
{
    const unsigned button = data->button;
    // The framework reports 1, 2 and 4; anything else outside the recorded slots is ignored.
    if (!target || !target->hasFlags(Widget::kBothEnabled) || button == 0 || button >= kButtonSlots)
        return;
    // Only the first button picks the pressed widget and moves focus and input. A second button
    // pressed meanwhile is added to the same press.
    if (!m_pDown) {
        assignFocusFrom(*target);
        setInput(target);
        setDown(target);
        m_buttonPressed.fill(false);
    }
    m_buttonPressed[button] = true;
    setOver(target);
    if (!m_pDown)
        return; // a handler above took the target out of the pane
    const std::shared_ptr<Widget> down = m_pDown->shared_from_this();
    Mirra::MouseButtonEventData record;
    record.point = local;
    record.modifiers = data->modifiers;
    record.button = data->button;
    record.action = data->action;
    sendButtonEvent(*down, widgetMouseEventId(kWidgetMouseKindPress, button), &record);
    m_bDoubleClicked = false;
    // A double click arrives as a press followed by this extra event, provided the press handler
    // left m_pDown set. The flag then suppresses the click on release.
    if (data->action == Mirra::kMouseButtonDoubleClick && m_pDown) {
        const std::shared_ptr<Widget> stillDown = m_pDown->shared_from_this();
        record.action = Mirra::kMouseButtonDoubleClick;
        sendButtonEvent(*stillDown, widgetMouseEventId(kWidgetMouseKindDoubleClick, button), &record);
        m_bDoubleClicked = true;
    }
}

// Any release ends the whole press: each recorded button gets its release event, whichever button
// data names, and the record is cleared. With buttons 1 and 2 held, the first release reports
// both.
void Pane::onMouseButtonReleasedEvent(const std::shared_ptr<Widget>& target,
                                      Mirra::MouseButtonEventData* data)
{
    // Held across the loop: a release or click handler may remove the receiver from the tree.
    const std::shared_ptr<Widget> receiver = m_pDown ? m_pDown->shared_from_this() : target;
    if (!receiver) {
        m_bDoubleClicked = false;
        m_buttonPressed.fill(false);
        return;
    }
    // Must come before the loop, since the click test reads m_pOver and has to see where the
    // release happened.
    setOver(target);
    Mirra::MouseButtonEventData record;
    record.point = relativeTo(m_ptMouse, *receiver);
    record.modifiers = data->modifiers;
    record.action = Mirra::kMouseButtonRelease;
    for (unsigned k = 0; k < kButtonSlots; ++k) {
        if (!m_buttonPressed[k])
            continue;
        record.button = static_cast<Mirra::eMouseButton>(k);
        sendButtonEvent(*receiver, widgetMouseEventId(kWidgetMouseKindRelease, k), &record);
        // Tested anew for each button, because a release handler may clear m_pDown or m_pOver.
        // Without a pressed widget no click is sent, as the receiver is never null here.
        if (m_pOver == m_pDown && m_pOver == receiver.get() && !m_bDoubleClicked)
            sendButtonEvent(*receiver, widgetMouseEventId(kWidgetMouseKindClick, k), &record);
    }
    m_bDoubleClicked = false;
    if (m_pDown) {
        m_pDown->setInvalid(0);
        m_pDown = nullptr;
    }
    m_buttonPressed.fill(false);
}

// m_pEntered is the widget last told of an entry, m_pOver the current one. Events go out only when
// they differ, the exit ahead of the enter.
void Pane::checkMouseLeaveEnter(const std::shared_ptr<Widget>& target, const Point& windowPoint,
                                unsigned modifiers)
{
    setOver(target);
    if (m_pOver == m_pEntered)
        return;
    if (m_pEntered) {
        const std::shared_ptr<Widget> entered = m_pEntered->shared_from_this();
        sendMouseEvent(*entered, Mirra::kEventMouseExited, relativeTo(windowPoint, *entered), modifiers);
    }
    // Read after the exit handler, which may itself have changed m_pOver.
    m_pEntered = m_pOver;
    if (m_pEntered) {
        const std::shared_ptr<Widget> entered = m_pEntered->shared_from_this();
        sendMouseEvent(*entered, Mirra::kEventMouseEntered, relativeTo(windowPoint, *entered), modifiers);
    }
}

// Offers the key to the input widget and its ancestors until one returns true, then to the focus
// chain if m_bFocusGetsKeys is set. A widget in both chains can see an unhandled key twice.
bool Pane::onKey(unsigned eventId, Mirra::KeyEventData* data)
{
    constexpr std::uint64_t kInputChain = Widget::kFlagTakesKeys | Widget::kBothEnabled;
    for (Widget* w = m_pInput; w; w = w->getParent())
        if (w->hasFlags(kInputChain) && w->onKey(eventId, data))
            return true;
    if (m_bFocusGetsKeys) {
        constexpr std::uint64_t kFocusChain = Widget::kFlagCanFocus | Widget::kBothEnabled;
        for (Widget* w = m_pFocus; w; w = w->getParent())
            if (w->hasFlags(kFocusChain) && w->onKey(eventId, data))
                return true;
    }
    return false;
}

} // namespace Orvo::Vela
