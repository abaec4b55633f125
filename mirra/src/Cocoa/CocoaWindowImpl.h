#pragma once
// The Cocoa implementation of a framework window: COCOA::WindowImplBase and its subclasses own
// the Cocoa window (an OrvoCocoaWindow, OrvoCocoaPanel or OrvoOverlayPanel) with its content view
// (OrvoCocoaView, CocoaView.h), translate the creation record into a style mask and a level,
// convert between the framework's top-down screen coordinates and Cocoa's bottom-up ones (flipped
// against the first screen's top edge), and turn the window's delegate messages into window
// events. All events go through sendEvent; main thread only.
//
// End of an implementation: destroy(), a Cocoa close (windowWillClose:) or the view's dealloc
// runs onViewDestroyed(), which tells the window (onImplDestroyed), deletes the window object
// when auto-delete is set, and deletes the implementation. Handlers of the closed event may
// destroy this or other windows: every path re-reads its state after the event and stops when
// the implementation went away meanwhile.
#include <memory>

#include <CoreGraphics/CGContext.h>

#include "Mirra/DeviceContext.h"
#include "Mirra/WindowBase.h"
#include "Mirra/WindowImpl.h"

struct NSView;
struct NSWindow;

namespace Orvo::Mirra::COCOA {

class WindowImplBase : public DETAIL::WindowImpl {
public:
    enum eWindowClass { kWindow = 0, kPanel = 1, kDialog = 2, kOverlayPanel = 3 };

    explicit WindowImplBase(WindowBase& window);
    ~WindowImplBase() override;

    bool updateOffscreenPicture(const Picture& picture) override;
    bool isVisible() const override;
    void setTitle(const char* text) override;
    void setMenu(const HMenuBar& menu) override;
    void setWindowIcon(AppModule* module, int icon) override;
    void setCursor(void* cursor) override;
    void resetCursor() override;
    void show(bool show) override;
    void activate() override;
    void destroy() override;
    void maximize() override;
    void minimize() override;
    void normalSize() override;
    void idealSize() override;
    bool isMaximized() const override;
    bool isMinimized() const override;
    bool isNormalSize() const override;
    bool isIdealSize() const override;
    void invalidate() override;
    void invalidateRect(const Vosk::Rect& rect) override;
    void update() override;
    void onSetParent(WindowBase* parent) override;
    void getRect(Vosk::Rect& rect, bool client) const override;
    void setRect(const Vosk::Rect& rect, bool client) override;
    Vosk::Point getPosition(bool client) const override;
    void setPosition(const Vosk::Point& position, bool client) override;
    Vosk::Point getSize(bool client) const override;
    void setSize(const Vosk::Point& size, bool client) override;
    float getBackingScaleFactor() const override;
    void getState(WindowState& state) override;
    void restoreState(const WindowState& state) override;
    void toScreen(Vosk::Point& point) const override;
    void toScreen(Vosk::Rect& rect) const override;
    void fromScreen(Vosk::Point& point) const override;
    void setKeyFocus() override;
    bool releaseKeyFocus() override;
    void setTrackMouseGlobal(bool track) override;
    void startRelativeMouseMove() override;
    void stopRelativeMouseMove() override;
    void textInputResetMarkedRange() override;
    void setModified(bool modified) override;
    bool isCocoa() const override { return true; }

    // Ends this object: tells the window, deletes it with auto-delete, deletes this.
    virtual void onViewDestroyed();

    void attach(NSView* view, NSWindow* window);
    void attachWindow(NSWindow* window);
    DeviceContext* attachDCTo(CGContextRef context);
    void detachDC();
    eMouseButton getLastMouseButtonDown() const { return m_eLastMouseButtonDown; }
    void setLastMouseButtonDown(eMouseButton button) { m_eLastMouseButtonDown = button; }

    NSView* getView() const { return m_view; }
    NSWindow* getCocoaWindow() const { return m_window; }
    void* getCursor() const { return m_cursor; }
    bool isModal() const { return m_bModal; }
    bool isRelativeMouse() const { return m_bRelativeMouse; }

    // Alive while this object is: a path that sends an event keeps a weak copy and stops when it
    // expired during the event.
    std::weak_ptr<void> lifeToken() const { return m_life; }
    // Sends kEventWindowClosed once per implementation; false when it had been sent already.
    bool sendClosedOnce();
    bool isDestroying() const { return m_bDestroying; }
    // The Cocoa window is going away by itself (its close): forget it and the view.
    void forgetCocoaWindow();
    // The Cocoa window or the view went away by itself (closed by the user, the view freed): the
    // closed event, then the end of this object unless a handler ended it or destroy() is under
    // way (which ends it itself); a modal window is only forgotten.
    void onCocoaWindowGone();

    // Framework screen rectangles from Cocoa ones and back, against the first screen's top edge.
    static Vosk::Rect fromCocoa(double x, double y, double width, double height);
    static void toCocoa(const Vosk::Rect& rect, double& x, double& y, double& width, double& height);
    static double topEdge();

protected:
    NSView* m_view = nullptr;
    NSWindow* m_window = nullptr;
    void* m_cursor = nullptr;
    DeviceContext* m_pDC;
    bool m_bModal = false;
    eMouseButton m_eLastMouseButtonDown = eMouseButton(0);
    bool m_bRelativeMouse = false;

private:
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
    bool m_bClosedSent = false;
    bool m_bDestroying = false;
};

class WindowImpl : public WindowImplBase {
public:
    using WindowImplBase::WindowImplBase;
    ~WindowImpl() override;

    void destroy() override;
    // createWindow with a content view.
    virtual void createWindowAndAttach(const WindowBase::CreateData& data, eWindowClass cls);
    void createWindow(const WindowBase::CreateData& data, eWindowClass cls, bool withView);
    // Forgets the delegate object without releasing it (it releases itself).
    void detachDelegate();

protected:
    id m_delegate = nullptr;
};

class StandaloneWindowImpl : public WindowImpl {
public:
    using WindowImpl::WindowImpl;
    ~StandaloneWindowImpl() override;

    void createWindowAndAttach(const WindowBase::CreateData& data, eWindowClass cls) override;
    void setFullScreenMode(const Vosk::Point& size) override;
    bool isFullScreenMode() const override;
    void resetFullScreenMode() override;
};

class DialogImpl : public WindowImpl {
public:
    using WindowImpl::WindowImpl;
    void stopModal();

private:
    bool m_bModal = false;
};

// The run-time window classes (OrvoCocoaWindow, OrvoCocoaPanel, OrvoOverlayPanel) and the
// delegate class of windows without a content view (OrvoCocoaWindowDelegateClass).
Class cocoaWindowClass();
Class cocoaPanelClass();
Class overlayPanelClass();
Class windowDelegateClass();

} // namespace Orvo::Mirra::COCOA
