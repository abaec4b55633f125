/*
 * Builds position, size and region handling on getRect, setRect and invalidateRect, so that moving
 * or resizing reads the whole rectangle, changes it and writes it back. Events go to the owning
 * window first and, if wanted, on to the application.
 */
#include "Mirra/WindowImpl.h"

#include <Vosk/Region.h>

#include "Mirra/WindowBase.h"
#include "Windowing/WindowAppLink.h"

namespace Orvo::Mirra::DETAIL {

void WindowImpl::idealSize()
{
    if (!isNormalSize())
        return;
    SizeEventData ideal;
    // With toApp false only the owner is asked; if it does not answer, the size stays.
    if (sendEvent(kEventWindowIdealSize, &ideal, false))
        setSize(ideal.size, true);
}

bool WindowImpl::isIdealSize() const
{
    if (!isNormalSize())
        return false;
    SizeEventData ideal;
    // An owner that names no ideal size counts as already having it.
    if (!const_cast<WindowImpl*>(this)->sendEvent(kEventWindowIdealSize, &ideal, false))
        return true;
    return getSize(true) == ideal.size;
}

void WindowImpl::invalidateRegion(const Vosk::Region& region)
{
    region.forEachRect([this](const Vosk::Rect& rect) { invalidateRect(rect); });
}

Vosk::Point WindowImpl::getPosition(bool client) const
{
    Vosk::Rect rect;
    getRect(rect, client);
    return Vosk::Point{rect.left, rect.top};
}

void WindowImpl::setPosition(const Vosk::Point& position, bool client)
{
    Vosk::Rect rect;
    getRect(rect, client);
    // moveBy takes a distance: going from left 100 to x 30 moves by -70.
    rect.moveBy(position.x - rect.left, position.y - rect.top);
    setRect(rect, client);
}

Vosk::Point WindowImpl::getSize(bool client) const
{
    Vosk::Rect rect;
    getRect(rect, client);
    return Vosk::Point{rect.width(), rect.height()};
}

void WindowImpl::setSize(const Vosk::Point& size, bool client)
{
    Vosk::Rect rect;
    getRect(rect, client);
    // The top left corner stays: left 10 and width 300 give right 310.
    rect.right = rect.left + size.x;
    rect.bottom = rect.top + size.y;
    setRect(rect, client);
}

bool WindowImpl::sendEvent(unsigned id, EventData* data, bool toApp)
{
    const bool handled = m_owner.sendEvent(id, data);
    if (handled || !toApp)
        return handled;
    WindowAppLink* app = getWindowAppLink();
    return app && app->sendEvent(id, data);
}

} // namespace Orvo::Mirra::DETAIL
