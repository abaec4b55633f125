/*
 * Forwards window requests to the platform implementation in m_pImpl and also works without one:
 * requests then do nothing, and queries give a default or leave the caller's argument alone. Some
 * methods add a step of their own, such as the event before showing or the skipped resize to an
 * unchanged size. The title buffer of the creation data and the check of a window state's size are
 * handled here too.
 */
#include "Mirra/WindowBase.h"

#include <cstring>

#include "Mirra/WindowImpl.h"
#include "Windowing/WindowAppLink.h"

namespace Orvo::Mirra {

// text must not be null, since strlen reads it at once.
void WindowBase::CreateData::setTitle(const char* text)
{
    const size_t length = std::strlen(text);
    // The buffer only grows. After "Settings" (9 bytes with the terminator), "Info" overwrites 5
    // bytes and the size stays 9, so title.size() does not give the text's length.
    if (title.size() < length + 1)
        title.resize(length + 1);
    std::memcpy(title.data(), text, length + 1);
    flags |= kHasTitle;
}

[[gnu::hot]] bool WindowBase::onEvent(unsigned id, EventData* data)
{
    return EventTarget::onEvent(id, data);
}

void WindowBase::setCursor(void* cursor)
{
    if (m_pImpl)
        m_pImpl->setCursor(cursor);
}

void WindowBase::resetCursor()
{
    if (m_pImpl)
        m_pImpl->resetCursor();
}

void WindowBase::destroy()
{
    if (m_pImpl)
        m_pImpl->destroy();
}

void WindowBase::setAutoDelete(bool autoDelete)
{
    // Remembered even without an implementation; an existing one is told at once.
    m_bAutoDelete = autoDelete;
    if (m_pImpl)
        m_pImpl->setDeleteWindowObject(autoDelete);
}

bool WindowBase::isVisible() const
{
    return m_pImpl && m_pImpl->isVisible();
}

void WindowBase::setWindowIcon(AppModule* module, int icon)
{
    if (m_pImpl)
        m_pImpl->setWindowIcon(module, icon);
}

void WindowBase::activate()
{
    if (m_pImpl)
        m_pImpl->activate();
}

void WindowBase::show(bool show)
{
    // The event goes out before the platform window is shown, so handlers run while isVisible() is
    // still false. A window that is already visible gets no event.
    if (show && !isVisible()) {
        EventData none;
        sendEvent(kEventWindowWillShow, &none);
    }
    if (m_pImpl)
        m_pImpl->show(show);
}

void WindowBase::invalidate()
{
    if (m_pImpl)
        m_pImpl->invalidate();
}

void WindowBase::invalidateRect(const Vosk::Rect& rect)
{
    if (m_pImpl)
        m_pImpl->invalidateRect(rect);
}

void WindowBase::invalidateRegion(const Vosk::Region& region)
{
    if (m_pImpl)
        m_pImpl->invalidateRegion(region);
}

void WindowBase::update()
{
    if (m_pImpl)
        m_pImpl->update();
}

void WindowBase::toScreen(Vosk::Point& point) const
{
    if (m_pImpl)
        m_pImpl->toScreen(point);
}

void WindowBase::fromScreen(Vosk::Point& point) const
{
    if (m_pImpl)
        m_pImpl->fromScreen(point);
}

void WindowBase::setKeyFocus()
{
    if (m_pImpl)
        m_pImpl->setKeyFocus();
}

void WindowBase::startRelativeMouseMove()
{
    if (m_pImpl)
        m_pImpl->startRelativeMouseMove();
}

void WindowBase::stopRelativeMouseMove()
{
    if (m_pImpl)
        m_pImpl->stopRelativeMouseMove();
}

void WindowBase::setTrackMouseGlobal(bool track)
{
    if (m_pImpl)
        m_pImpl->setTrackMouseGlobal(track);
}

void WindowBase::getRect(Vosk::Rect& rect, bool client) const
{
    if (m_pImpl)
        m_pImpl->getRect(rect, client);
    else
        rect = Vosk::Rect();
}

void WindowBase::setRect(const Vosk::Rect& rect, bool client)
{
    if (m_pImpl)
        m_pImpl->setRect(rect, client);
}

Vosk::Point WindowBase::getPosition(bool client) const
{
    return m_pImpl ? m_pImpl->getPosition(client) : Vosk::Point();
}

void WindowBase::setPosition(const Vosk::Point& position, bool client)
{
    if (m_pImpl)
        m_pImpl->setPosition(position, client);
}

Vosk::Point WindowBase::getSize(bool client) const
{
    return m_pImpl ? m_pImpl->getSize(client) : Vosk::Point();
}

void WindowBase::setSize(const Vosk::Point& size, bool client)
{
    // A request for the current size is not forwarded. Both sizes are taken with the same client
    // flag, so like is compared with like.
    if (m_pImpl && size != getSize(client))
        m_pImpl->setSize(size, client);
}

void WindowBase::setTitle(const char* text)
{
    if (m_pImpl)
        m_pImpl->setTitle(text);
}

void WindowBase::setModified(bool modified)
{
    if (m_pImpl)
        m_pImpl->setModified(modified);
}

void WindowBase::getState(WindowState& state) const
{
    // Without an implementation, state keeps what the caller put in it.
    if (m_pImpl)
        m_pImpl->getState(state);
}

void WindowBase::restoreState(const WindowState& state)
{
    if (m_pImpl)
        m_pImpl->restoreState(state);
}

float WindowBase::getBackingScaleFactor() const
{
    return m_pImpl ? m_pImpl->getBackingScaleFactor() : 1.0f;
}

void WindowBase::textInputResetMarkedRange()
{
    if (m_pImpl)
        m_pImpl->textInputResetMarkedRange();
}

bool WindowBase::updateOffscreenPicture(const Picture& picture)
{
    return m_pImpl && m_bUseOffscreenPicture && m_pImpl->updateOffscreenPicture(picture);
}

// Drops a size that is negative or larger than the displays, and leaves the rest of the state
// alone. With bounds of 1920 x 1080, a size of 1920 x 1080 passes, while 1921 x 500 loses both
// width and height. Without an application link the bounds stay empty, so no positive size passes.
WindowState WindowBase::fixupWindowState(WindowState state)
{
    Vosk::Rect bounds;
    if (DETAIL::WindowAppLink* app = DETAIL::getWindowAppLink())
        bounds = app->getDisplayBounds();
    if (state.size.x < 0 || state.size.y < 0 || state.size.x > bounds.width() ||
        state.size.y > bounds.height())
        state.size = Vosk::Point();
    return state;
}

} // namespace Orvo::Mirra
