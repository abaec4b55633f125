#pragma once
// WindowBase: a framework window, an event target backed by one platform implementation
// (DETAIL::WindowImpl) that owns the system window and its content view. The implementation raises
// the window's events through sendEvent: created, closed, paint, size and move, key and main state,
// mouse, wheel, keys and text input (Event.h); keyboard and shortcut events the window does not
// handle go on to the application. Every forwarding operation does nothing, or answers false or
// (0, 0), while the window has no implementation (before create, after destroy). Main thread only.
//
// Ends: destroy() sends kEventWindowClosed, closes the system window and ends the implementation,
// which clears m_pImpl through onImplDestroyed() and, with auto-delete, deletes this object. A
// system window closed by the user ends the implementation the same way. Deleting the object
// without destroy() deletes the implementation only.
#include <cstdint>
#include <vector>

#include <Vosk/Point.h>
#include <Vosk/Rect.h>

#include <Mirra/EventTarget.h>
#include <Mirra/WindowState.h>

struct NSView;

namespace Orvo::Vosk {
class Region;
} // namespace Orvo::Vosk

namespace Orvo::Mirra {

class AppModule;
class Picture;
class TextInputBase;

namespace DETAIL {
class WindowImpl;
} // namespace DETAIL

class WindowBase : public EventTarget {
public:
    // The creation record of StandaloneWindow::create.
    struct CreateData {
        enum : uint32_t { kHasSize = 0x01, kHasPosition = 0x02, kHasTitle = 0x10 };

        uint32_t flags = 0;
        // Frame kind, resizability, level, transparency (the Cocoa implementation's table).
        uint32_t style = 0;
        // kHasSize: the content size is its width by height; kHasPosition: (left, top) is the
        // frame's top-left corner on the screen.
        Vosk::Rect rect;
        std::vector<char> title; // NUL-terminated UTF-8 once kHasTitle is set

        // Copies the text with its NUL and sets kHasTitle.
        void setTitle(const char* text);
        const char* getTitle() const { return title.empty() ? "" : title.data(); }
    };

    WindowBase() = default;
    ~WindowBase() override = default;

    WindowBase(const WindowBase&) = delete;
    WindowBase& operator=(const WindowBase&) = delete;

    bool onEvent(unsigned id, EventData* data) override;

    virtual void setCursor(void* cursor);
    virtual void resetCursor();

    void destroy();
    void setAutoDelete(bool autoDelete);
    bool getAutoDelete() const { return m_bAutoDelete; }
    // Called by the implementation when it is about to go away.
    void onImplDestroyed() { m_pImpl = nullptr; }
    DETAIL::WindowImpl* getImpl() const { return m_pImpl; }

    bool isVisible() const;
    void setWindowIcon(AppModule* module, int icon);
    // Orders the window front; it does not become the key window.
    void activate();
    // Showing a window that is not yet visible first sends it kEventWindowWillShow.
    void show(bool show);
    void invalidate();
    void invalidateRect(const Vosk::Rect& rect);
    void invalidateRegion(const Vosk::Region& region);
    void update();
    void toScreen(Vosk::Point& point) const;
    void fromScreen(Vosk::Point& point) const;
    void setKeyFocus();
    void startRelativeMouseMove();
    void stopRelativeMouseMove();
    void setTrackMouseGlobal(bool track);

    void getRect(Vosk::Rect& rect, bool client) const;
    void setRect(const Vosk::Rect& rect, bool client);
    Vosk::Point getPosition(bool client) const;
    void setPosition(const Vosk::Point& position, bool client);
    Vosk::Point getSize(bool client) const;
    // Forwards only a size that differs from the current one.
    void setSize(const Vosk::Point& size, bool client);
    void setTitle(const char* text);
    void setModified(bool modified);
    void getState(WindowState& state) const;
    void restoreState(const WindowState& state);

    // 1.0 and nothing without an implementation.
    float getBackingScaleFactor() const;
    void textInputResetMarkedRange();

    // The content view of a Cocoa implementation, else null.
    NSView* getNSView() const;

    // False unless the window is painted from an offscreen picture.
    bool updateOffscreenPicture(const Picture& picture);
    bool useOffscreenPictureInsteadOfPaintEvent() const { return m_bUseOffscreenPicture; }
    bool hasAlphaBlending() const { return m_bAlphaBlending; }
    void setAlphaBlending(bool alpha) { m_bAlphaBlending = alpha; }

    // The state with its size set to (0, 0) when it is negative or larger than the union of the
    // displays.
    static WindowState fixupWindowState(WindowState state);

    // The current text-input client, set by the code that edits text; null when none.
    TextInputBase* m_pTextInput = nullptr;

protected:
    DETAIL::WindowImpl* m_pImpl = nullptr;
    bool m_bAutoDelete = false;
    bool m_bUseOffscreenPicture = false;
    bool m_bAlphaBlending = false;
};

} // namespace Orvo::Mirra
