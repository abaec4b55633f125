#pragma once
// DETAIL::WindowImpl: the platform side of one framework window, owned by its WindowBase. The
// window forwards nearly every operation to it; the implementation raises the window's events
// (created, closed, paint, input) through sendEvent. All geometry is in screen coordinates with the
// origin at the top-left corner of the first screen, y growing downward; "client" selects the
// content area (true) or the whole frame with its title bar (false). Main thread only.
//
// When the implementation goes away (its window was destroyed or closed) it calls the window's
// onImplDestroyed() first and, when m_bDeleteWindowObject is set, deletes the window object.
#include <Vosk/Point.h>
#include <Vosk/Rect.h>

#include <Mirra/Event.h>
#include <Mirra/WindowState.h>

namespace Orvo::Vosk {
class Region;
} // namespace Orvo::Vosk

namespace Orvo::Mirra {

class AppModule;
class HMenuBar;
class Picture;
class WindowBase;

namespace DETAIL {

class WindowImpl {
public:
    explicit WindowImpl(WindowBase& window) : m_owner(window) {}
    virtual ~WindowImpl() = default;

    WindowImpl(const WindowImpl&) = delete;
    WindowImpl& operator=(const WindowImpl&) = delete;

    virtual bool updateOffscreenPicture(const Picture& picture) = 0;
    virtual bool isVisible() const = 0;
    virtual void setTitle(const char* text) = 0;
    virtual void setMenu(const HMenuBar& menu) = 0;
    virtual void setWindowIcon(AppModule* module, int icon) = 0;
    virtual void setCursor(void* cursor) = 0;
    virtual void resetCursor() = 0;
    virtual void show(bool show) = 0;
    virtual void activate() = 0;
    virtual void destroy() = 0;
    virtual void maximize() {}
    virtual void minimize() {}
    virtual void normalSize() {}
    // When normal-sized: asks the window for its ideal content size (kEventWindowIdealSize) and
    // applies it when the event is handled.
    virtual void idealSize();
    virtual bool isMaximized() const { return false; }
    virtual bool isMinimized() const { return false; }
    virtual bool isNormalSize() const { return !isMinimized() && !isMaximized(); }
    // Not normal-sized: false; else true unless the window names an ideal size it does not have.
    virtual bool isIdealSize() const;
    virtual void invalidate() = 0;
    virtual void invalidateRect(const Vosk::Rect& rect) = 0;
    // invalidateRect for each rectangle of the region, in band order.
    virtual void invalidateRegion(const Vosk::Region& region);
    virtual void update() = 0;
    virtual void onSetParent(WindowBase* parent) { (void)parent; }
    virtual void getRect(Vosk::Rect& rect, bool client) const = 0;
    virtual void setRect(const Vosk::Rect& rect, bool client) = 0;
    virtual Vosk::Point getPosition(bool client) const;
    virtual void setPosition(const Vosk::Point& position, bool client);
    virtual Vosk::Point getSize(bool client) const;
    virtual void setSize(const Vosk::Point& size, bool client);
    virtual float getBackingScaleFactor() const { return 1.0f; }
    virtual void getNormalSizeRect(Vosk::Rect& rect, bool client) const { getRect(rect, client); }
    virtual void setNormalSizeRect(const Vosk::Rect& rect, bool client) { setRect(rect, client); }
    virtual void getState(WindowState& state) = 0;
    virtual void restoreState(const WindowState& state) = 0;
    virtual void setFullScreenMode(const Vosk::Point& size) { (void)size; }
    virtual bool isFullScreenMode() const { return false; }
    virtual void resetFullScreenMode() {}
    virtual void toScreen(Vosk::Point& point) const = 0;
    virtual void toScreen(Vosk::Rect& rect) const = 0;
    virtual void fromScreen(Vosk::Point& point) const = 0;
    virtual void setKeyFocus() = 0;
    virtual bool releaseKeyFocus() = 0;
    virtual void setTrackMouseGlobal(bool track) { (void)track; }
    virtual void startRelativeMouseMove() {}
    virtual void stopRelativeMouseMove() {}
    virtual void textInputResetMarkedRange() {}
    virtual void setModified(bool modified) = 0;
    // The event goes to the window first; when the window does not handle it and toApp is set, to
    // the current application. Answers whether it was handled.
    virtual bool sendEvent(unsigned id, EventData* data, bool toApp);
    virtual bool isCocoa() const { return true; }

    WindowBase& getOwner() const { return m_owner; }
    void setDeleteWindowObject(bool deleteIt) { m_bDeleteWindowObject = deleteIt; }
    bool getDeleteWindowObject() const { return m_bDeleteWindowObject; }

protected:
    WindowBase& m_owner;
    bool m_bDeleteWindowObject = false;
};

} // namespace DETAIL
} // namespace Orvo::Mirra
