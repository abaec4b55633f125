/*
 * Implements the framework's windows on AppKit windows, panels and views, turning framework calls
 * into Cocoa messages and Cocoa notifications into framework events. createWindow picks a runtime
 * class and style, then attaches either a view that doubles as the window's delegate or a separate
 * delegate object pointing back to the impl. Framework coordinates run down from the top of the
 * first screen, so rectangles are flipped on the way in and out. Closing starts in destroy() or in
 * Cocoa, and the closed event is sent at most once. onViewDestroyed deletes the impl, so the
 * closing paths test a life token after sending.
 */
#include "Cocoa/CocoaWindowImpl.h"

#include <AppKit/NSApplication.h>
#include <AppKit/NSColor.h>
#include <AppKit/NSScreen.h>
#include <AppKit/NSTextInputClient.h>
#include <AppKit/NSWindow.h>
#include <CoreGraphics/CGRemoteOperation.h>
#include <Foundation/NSNotification.h>
#include <Vosk/ClassFactory.h>
#include <Vosk/NSStringRef.h>

#include <cmath>

#include "Cocoa/CocoaView.h"
#include "Windowing/WindowAppLink.h"

namespace Orvo::Mirra::COCOA {

namespace {

using Vosk::OBJC::getIvarPtr;
using Vosk::OBJC::setIvarPtr;

// Members are initialised in declaration order, so cls has to stay above factory, which is
// constructed from it.
struct RuntimeClass {
    Class cls = nullptr;
    Vosk::OBJC::ClassFactory factory{cls};
};

BOOL answerYes(id, SEL)
{
    return YES;
}

RuntimeClass& windowClass(const char* name, const char* superclass, bool canBecomeKeyAndMain)
{
    // Holders are allocated one by one and kept for the life of the process, so a returned
    // reference stays valid when the vector grows.
    static std::vector<std::unique_ptr<RuntimeClass>> s_classes;
    auto& holder = *s_classes.emplace_back(std::make_unique<RuntimeClass>());
    if (holder.factory.generateUniqueClass(name, superclass)) {
        // AppKit refuses key and main status to a window with neither a title bar nor a resize
        // bar; these overrides let borderless ones take the keyboard.
        if (canBecomeKeyAndMain) {
            holder.factory.addMethod(sel("canBecomeKeyWindow"), &answerYes);
            holder.factory.addMethod(sel("canBecomeMainWindow"), &answerYes);
        }
        holder.factory.doRegister();
    }
    return holder;
}

// Gives null once pImpl has been cleared, and also before it is set, because the runtime zeroes
// the ivars of a new object. Callbacks must expect that.
WindowImplBase* delegateImpl(id self)
{
    return reinterpret_cast<WindowImplBase*>(getIvarPtr(self, "pImpl"));
}

// Above zero while delegateWillClose is running. The count is shared by all delegates, so a close
// notification raised inside another returns at once.
int s_delegateCloseDepth = 0;

BOOL delegateShouldClose(id self, SEL, id)
{
    return windowShouldCloseFor(delegateImpl(self));
}

void delegateWillClose(id self, SEL, NSNotification*)
{
    WindowImplBase* impl = delegateImpl(self);
    if (!impl || s_delegateCloseDepth > 0)
        return;
    ++s_delegateCloseDepth;
    auto* owner = static_cast<WindowImpl*>(impl);
    // The link is cut from both sides before the impl is told, because onCocoaWindowGone may
    // delete it. Neither impl nor owner may be used after that call.
    setIvarPtr(self, "pImpl", nil);
    owner->detachDelegate();
    impl->onCocoaWindowGone();
    // Gives up the reference from alloc/init in createWindow. detachDelegate has already cleared
    // m_delegate, so the destructor does not release it a second time.
    objc_release(self);
    --s_delegateCloseDepth;
}

void delegateState(id self, SEL op, NSNotification* note)
{
    WindowImplBase* impl = delegateImpl(self);
    if (!impl)
        return;
    const std::string name = sel_getName(op);
    auto* window = static_cast<NSWindow*>(msg<id>(note, OBJC_SELECTOR("object")));
    // On losing main or key status the window's first responder is cleared, so no view in it keeps
    // the keyboard focus. The two "become" notifications skip this.
    if (name == "windowDidResignMain:" || name == "windowDidResignKey:") {
        msg<void>(window, OBJC_SELECTOR("setInitialFirstResponder:"), static_cast<NSView*>(nullptr));
        msg<BOOL>(window, OBJC_SELECTOR("makeFirstResponder:"), static_cast<NSResponder*>(nullptr));
    }
    windowStateChangedFor(impl, op, true);
}

CGSize delegateWillResize(id self, SEL, NSWindow* window, CGSize proposed)
{
    return windowWillResizeFor(delegateImpl(self), window, proposed);
}

void delegateContentSizeChanged(id self, SEL, NSNotification* note)
{
    WindowImplBase* impl = delegateImpl(self);
    auto* view = static_cast<NSView*>(msg<id>(note, OBJC_SELECTOR("object")));
    if (!impl || !view)
        return;
    // setSize may resize the window around this view. With the mask at 0 the view does not follow
    // its superview during that call and keeps the size just read from it.
    const NSAutoresizingMaskOptions mask = view->autoresizingMask();
    view->setAutoresizingMask(0);
    const NSSize size = view->frame().size;
    impl->setSize(Vosk::Point{static_cast<int>(size.width), static_cast<int>(size.height)}, true);
    view->setAutoresizingMask(mask);
}

RuntimeClass& delegateClassHolder()
{
    static RuntimeClass s_holder;
    // The lambda runs once, on the first call, so the class is built a single time however often
    // the holder is asked for.
    static bool s_built = [] {
        Vosk::OBJC::ClassFactory& f = s_holder.factory;
        if (!f.generateUniqueClass("OrvoCocoaWindowDelegateClass", "NSObject"))
            return false;
        // The runtime accepts new instance variables only until the class is registered, so this
        // must stay ahead of doRegister().
        f.addMemberVar("pImpl", sizeof(void*), 3, "^v");
        f.addMethod(sel("windowShouldClose:"), &delegateShouldClose);
        f.addMethod(sel("windowWillClose:"), &delegateWillClose);
        for (const char* name :
             {"windowDidBecomeMain:", "windowDidResignMain:", "windowDidBecomeKey:", "windowDidResignKey:"})
            f.addMethod(sel(name), &delegateState);
        f.addMethod(sel("windowWillResize:toSize:"), &delegateWillResize);
        f.addMethod(sel("contentSizeChanged:"), &delegateContentSizeChanged);
        f.doRegister();
        return true;
    }();
    (void)s_built;
    return s_holder;
}

// The comma expression builds all four classes during static initialisation, ahead of any window.
// If another initialiser asks for one sooner, the local static in its function builds it then, and
// this call just reads it.
[[maybe_unused]] const bool s_classesAtStart =
    (cocoaWindowClass(), cocoaPanelClass(), overlayPanelClass(), windowDelegateClass(), true);

} // namespace

Class cocoaWindowClass()
{
    // windowClass makes a new class at every call, so the result is cached here; calling it
    // directly would add a class per window.
    static Class s_class = windowClass("OrvoCocoaWindow", "NSWindow", true).cls;
    return s_class;
}
Class cocoaPanelClass()
{
    static Class s_class = windowClass("OrvoCocoaPanel", "NSPanel", true).cls;
    return s_class;
}
Class overlayPanelClass()
{
    // With false, the overlay panel keeps NSPanel's own answers about becoming key or main.
    static Class s_class = windowClass("OrvoOverlayPanel", "NSPanel", false).cls;
    return s_class;
}
Class windowDelegateClass()
{
    return delegateClassHolder().cls;
}

// --- Coordinates

double WindowImplBase::topEdge()
{
    // The first screen is the one whose lower left corner is Cocoa's origin, so its upper edge is
    // the zero line of framework coordinates. With no screen the edge is 0.
    NSArray* screens = NSScreen::screens();
    if (!screens || screens->count() == 0)
        return 0;
    const NSRect frame = static_cast<NSScreen*>(screens->objectAtIndex(0))->frame();
    return static_cast<float>(frame.origin.y + frame.size.height);
}

// Flips the vertical axis. With a top edge of 900, a Cocoa rectangle at y 100 and 300 high gets
// top 900 - 300 - 100 = 500 and bottom 800. Right and bottom are truncated from the full sums, so
// x 0.5 with width 10.5 gives left 0 and right 11.
Vosk::Rect WindowImplBase::fromCocoa(double x, double y, double width, double height)
{
    const double top = topEdge() - height - y;
    return Vosk::Rect{static_cast<int>(x), static_cast<int>(top), static_cast<int>(x + width),
                      static_cast<int>(top + height)};
}

// The inverse of fromCocoa: with a top edge of 900, top 500 and height 300 lead back to y 100.
void WindowImplBase::toCocoa(const Vosk::Rect& rect, double& x, double& y, double& width, double& height)
{
    x = rect.left;
    width = rect.width();
    height = rect.height();
    y = topEdge() - height - rect.top;
}

namespace {

Vosk::Rect fromCocoaRect(const NSRect& r)
{
    return WindowImplBase::fromCocoa(r.origin.x, r.origin.y, r.size.width, r.size.height);
}

NSRect toCocoaRect(const Vosk::Rect& rect)
{
    double x, y, w, h;
    WindowImplBase::toCocoa(rect, x, y, w, h);
    return NSMakeRect(x, y, w, h);
}

} // namespace

// --- WindowImplBase

WindowImplBase::WindowImplBase(WindowBase& window)
    : DETAIL::WindowImpl(window), m_pDC(new DeviceContext(0, 0))
{
}

WindowImplBase::~WindowImplBase()
{
    // The view can outlive the impl because its superview holds it, so its back pointer has to be
    // cleared.
    if (m_view)
        View::detachImpl(m_view);
    delete m_pDC;
}

// Returns whether this call was the one that sent the event. The flag is set first, so a handler
// that closes the window again does not cause a second event.
bool WindowImplBase::sendClosedOnce()
{
    if (m_bClosedSent)
        return false;
    m_bClosedSent = true;
    EventData none;
    sendEvent(kEventWindowClosed, &none, false);
    return true;
}

void WindowImplBase::onCocoaWindowGone()
{
    // Detached first, so that a handler of the closed event that destroys windows finds this one
    // already gone.
    const bool endsHere = !m_bModal && !m_bDestroying;
    const std::weak_ptr<void> alive = lifeToken();
    forgetCocoaWindow();
    // In these two cases somebody else finishes the job: destroy() makes its own call to
    // onViewDestroyed, and a modal window's impl has to outlast its Cocoa window.
    if (!endsHere)
        return;
    sendClosedOnce();
    if (!alive.expired())
        onViewDestroyed();
}

// Drops the pointers without closing or releasing anything; it is meant for a Cocoa window that is
// already going away.
void WindowImplBase::forgetCocoaWindow()
{
    if (m_view)
        View::detachImpl(m_view);
    m_view = nullptr;
    m_window = nullptr;
}

bool WindowImplBase::updateOffscreenPicture(const Picture&)
{
    return false;
}

bool WindowImplBase::isVisible() const
{
    // A hidden window settles the answer. After that a view's own hidden flag decides, which is
    // the sole test for a child view without a window of its own; hidden ancestors are not
    // considered.
    if (m_window && !m_window->isVisible())
        return false;
    if (m_view)
        return !m_view->isHidden();
    return m_window && m_window->isVisible();
}

void WindowImplBase::setTitle(const char* text)
{
    if (!m_window)
        return;
    Vosk::NSStringRef title;
    title.createWith(text, true);
    m_window->setTitle(title.get());
}

void WindowImplBase::setMenu(const HMenuBar&) {}
void WindowImplBase::setWindowIcon(AppModule*, int) {}

void WindowImplBase::setCursor(void* cursor)
{
    // Remembered as well as applied, because cursorUpdate: sets it again from here whenever AppKit
    // asks the view for its cursor.
    m_cursor = cursor;
    if (DETAIL::WindowAppLink* link = DETAIL::getWindowAppLink())
        link->setSystemCursor(cursor);
}

void WindowImplBase::resetCursor()
{
    // With null here, cursorUpdate: goes back to asking the next responder.
    m_cursor = nullptr;
    if (DETAIL::WindowAppLink* link = DETAIL::getWindowAppLink())
        link->resetSystemCursor();
}

void WindowImplBase::show(bool show)
{
    if (!m_window)
        return;
    if (show)
        m_window->orderFront(nil);
    else
        m_window->orderOut(nil);
}

void WindowImplBase::activate()
{
    // Brings the window forward without giving it the keyboard; setKeyFocus does that.
    if (m_window)
        m_window->orderFront(nil);
}

void WindowImplBase::destroy()
{
    if (m_bDestroying)
        return;
    // Set before the event and before close(), both of which can lead back here. It stops a nested
    // destroy() and keeps onCocoaWindowGone from deleting the impl in the middle of this one.
    m_bDestroying = true;
    const std::weak_ptr<void> alive = lifeToken();
    sendClosedOnce();
    if (alive.expired())
        return; // a handler of the closed event ended this window
    // Re-read after the event: a handler may have closed the Cocoa window meanwhile.
    NSWindow* window = m_window;
    // Detaching the view first means that notifications raised by close() no longer find this
    // impl.
    if (m_view) {
        View::detachImpl(m_view);
        m_view = nullptr;
        m_window = nullptr;
    }
    void* pool = objc_autoreleasePoolPush();
    if (window) {
        // Windows from createWindow release themselves on close, so this extra reference keeps the
        // object valid until close() has returned.
        objc_retain(window);
        window->close();
        objc_release(window);
    }
    // Deletes this object. After it, just the local pool may be touched, and draining that last
    // frees what the close autoreleased.
    onViewDestroyed();
    objc_autoreleasePoolPop(pool);
}

void WindowImplBase::maximize() {}

void WindowImplBase::minimize()
{
    if (m_window)
        m_window->miniaturize(nil);
}

void WindowImplBase::normalSize()
{
    if (m_window && m_window->isMiniaturized())
        m_window->deminiaturize(nil);
}

void WindowImplBase::idealSize()
{
    // zoom: is a toggle, so a window that is already zoomed must be left out or it would shrink
    // back.
    if (m_window && !m_window->isMiniaturized() && !m_window->isZoomed())
        m_window->zoom(nil);
}

bool WindowImplBase::isMaximized() const
{
    return false;
}

bool WindowImplBase::isMinimized() const
{
    return m_window && m_window->isMiniaturized();
}

bool WindowImplBase::isNormalSize() const
{
    // Anything not minimised counts as normal, including a zoomed window and an impl without a
    // window.
    return !m_window || !m_window->isMiniaturized();
}

bool WindowImplBase::isIdealSize() const
{
    if (!m_window)
        return DETAIL::WindowImpl::isIdealSize();
    return m_window->isZoomed();
}

void WindowImplBase::invalidate()
{
    if (m_view)
        m_view->setNeedsDisplay(YES);
    else if (m_window)
        m_window->contentView()->setNeedsDisplay(YES);
}

// The rectangle is taken in the view's own coordinates, with no flip against the screen edge.
void WindowImplBase::invalidateRect(const Vosk::Rect& rect)
{
    if (m_view)
        m_view->setNeedsDisplayInRect(NSMakeRect(rect.left, rect.top, rect.width(), rect.height()));
}

void WindowImplBase::update()
{
    if (m_window)
        m_window->displayIfNeeded();
}

void WindowImplBase::onSetParent(WindowBase* parent)
{
    NSView* parentView = parent ? parent->getNSView() : nullptr;
    if (!m_view || !parentView)
        return;
    // removeFromSuperview gives up the old parent's reference, which may be the last one. The
    // extra retain carries the view over to its new parent.
    objc_retain(m_view);
    m_view->removeFromSuperview();
    parentView->addSubview(m_view);
    objc_release(m_view);
}

void WindowImplBase::getRect(Vosk::Rect& rect, bool client) const
{
    if (m_window) {
        NSRect frame = m_window->frame();
        if (client)
            frame = m_window->contentRectForFrameRect(frame);
        rect = fromCocoaRect(frame);
    } else if (m_view) {
        // Conversion to a nil view gives window coordinates. Without a superview the frame is used
        // as it stands. The client flag plays no part for a view.
        NSRect frame = m_view->superview() ? m_view->superview()->convertRectToView(m_view->frame(), nil)
                                           : m_view->frame();
        if (NSWindow* window = m_view->window()) {
            // Window coordinates start at the window's lower left corner, so adding the origin of
            // its content rectangle turns them into screen coordinates.
            const NSRect content = window->contentRectForFrameRect(window->frame());
            frame.origin.x += content.origin.x;
            frame.origin.y += content.origin.y;
        }
        rect = fromCocoaRect(frame);
    } else {
        // The empty rectangle is flipped too: with a top edge of 900 the result is left 0, top
        // 900, right 0, bottom 900, not all zeros.
        rect = fromCocoaRect(NSRect{});
    }
}

void WindowImplBase::setRect(const Vosk::Rect& rect, bool client)
{
    // Marks the area the view covers now, before the resize, so that the parent repaints whatever
    // the view uncovers.
    if (m_view && m_view->superview())
        m_view->superview()->setNeedsDisplayInRect(m_view->frame());
    if (m_window) {
        NSRect frame = toCocoaRect(rect);
        // A client rectangle describes the content alone, so title bar and borders are added to
        // get the frame that setFrame expects.
        if (client)
            frame = m_window->frameRectForContentRect(frame);
        m_window->setFrame(frame, YES);
    } else if (m_view) {
        // The mask is off just for the change and put back afterwards. For a child view the size
        // alone is taken from rect; setPosition is what moves it.
        const NSAutoresizingMaskOptions mask = m_view->autoresizingMask();
        m_view->setAutoresizingMask(0);
        m_view->setFrameSize(NSMakeSize(rect.width(), rect.height()));
        m_view->setAutoresizingMask(mask);
        m_view->setNeedsDisplay(YES);
    }
}

Vosk::Point WindowImplBase::getPosition(bool client) const
{
    Vosk::Rect rect;
    getRect(rect, client);
    return Vosk::Point{rect.left, rect.top};
}

void WindowImplBase::setPosition(const Vosk::Point& p, bool client)
{
    if (m_window) {
        const double top = topEdge();
        NSRect frame = m_window->frame();
        if (client) {
            NSRect content = m_window->contentRectForFrameRect(frame);
            // Puts the top left corner of the content at p. With a top edge of 900, content 300
            // high and p.y 50, the Cocoa origin is 900 - 300 - 50 = 550; the frame is then derived
            // from it.
            content.origin = NSMakePoint(p.x, top - content.size.height - p.y);
            frame = m_window->frameRectForContentRect(content);
        } else {
            frame.origin = NSMakePoint(p.x, top - frame.size.height - p.y);
        }
        m_window->setFrameOrigin(frame.origin);
    } else if (m_view) {
        const NSAutoresizingMaskOptions mask = m_view->autoresizingMask();
        m_view->setAutoresizingMask(0);
        // A child view's position is relative to its superview and is passed through unflipped,
        // unlike a window's.
        m_view->setFrameOrigin(NSMakePoint(p.x, p.y));
        m_view->setAutoresizingMask(mask);
        m_view->setNeedsDisplay(YES);
    }
}

Vosk::Point WindowImplBase::getSize(bool client) const
{
    // A child view has no frame decoration, so client makes no difference here.
    if (!m_window && m_view) {
        const NSSize size = m_view->frame().size;
        return Vosk::Point{static_cast<int>(size.width), static_cast<int>(size.height)};
    }
    if (!m_window)
        return Vosk::Point{};
    NSRect frame = m_window->frame();
    if (client)
        frame = m_window->contentRectForFrameRect(frame);
    return Vosk::Point{static_cast<int>(frame.size.width), static_cast<int>(frame.size.height)};
}

void WindowImplBase::setSize(const Vosk::Point& size, bool client)
{
    if (m_view && m_view->superview())
        m_view->superview()->setNeedsDisplayInRect(m_view->frame());
    if (m_window) {
        const NSRect frame = m_window->frame();
        // Cocoa origins are at the bottom, so a height change has to move the origin. Content at y
        // 100 and 300 high that grows to 400 moves to y 0, and its top remains at 400.
        NSRect r = client ? m_window->contentRectForFrameRect(frame) : frame;
        // The top edge stays where it is.
        r.origin.y -= size.y - r.size.height;
        r.size = NSMakeSize(size.x, size.y);
        if (client)
            r = m_window->frameRectForContentRect(r);
        m_window->setFrame(r, YES);
    } else if (m_view) {
        const NSAutoresizingMaskOptions mask = m_view->autoresizingMask();
        m_view->setAutoresizingMask(0);
        m_view->setFrameSize(NSMakeSize(size.x, size.y));
        m_view->setAutoresizingMask(mask);
        m_view->setNeedsDisplay(YES);
    }
}

// Measures how many pixels one point covers, for example 2 on a double-density display. The answer
// stays 1 unless the application runs in high resolution and there is a view to measure with.
float WindowImplBase::getBackingScaleFactor() const
{
    DETAIL::WindowAppLink* link = DETAIL::getWindowAppLink();
    if (link && link->isHighResolution() && m_view)
        return static_cast<float>(m_view->convertSizeToBacking(NSMakeSize(1, 1)).width);
    return 1.0f;
}

void WindowImplBase::getState(WindowState& state)
{
    if (!m_window)
        return;
    // Minimised is tested first, because a miniaturised window also reports itself as not visible
    // and would otherwise be saved as hidden.
    state.showState = m_window->isMiniaturized() ? WindowState::kMinimized
                      : m_window->isVisible()    ? WindowState::kShown
                                                 : WindowState::kHidden;
    // The position is that of the frame but the size is that of the content. restoreState passes
    // the same flags, and the two must change together.
    state.position = getPosition(false);
    state.size = getSize(true);
    // The class is tested before the level, so a panel at floating level is saved as a panel.
    state.kind = m_window->isKindOfClass(NSPanel::objcClass()) ? WindowState::kPanel
                 : m_window->level() == NSFloatingWindowLevel  ? WindowState::kFloating
                                                               : WindowState::kOrdinary;
}

void WindowImplBase::restoreState(const WindowState& saved)
{
    if (!m_window)
        return;
    // A saved size without positive width and height is ignored, and it is tested again after the
    // fix-up, so the window keeps its current size if either step gives nothing usable.
    if (saved.size.x > 0 && saved.size.y > 0) {
        const WindowState fixed = WindowBase::fixupWindowState(saved);
        if (fixed.size.x > 0 && fixed.size.y > 0)
            setSize(fixed.size, true);
    }
    // The position is applied when both coordinates are at least -9999; if one is lower, the
    // window stays where it is.
    if (saved.position.x >= -9999 && saved.position.y >= -9999)
        setPosition(saved.position, false);
    if (saved.showState == WindowState::kHidden) {
        m_window->orderOut(nil);
    } else {
        // A minimised window is ordered in before it is miniaturised, so that deminiaturising
        // later brings back a window that was on screen.
        if (!m_window->isVisible())
            m_window->orderFront(nil);
        if (saved.showState == WindowState::kMinimized)
            m_window->miniaturize(nil);
    }
}

void WindowImplBase::toScreen(Vosk::Point& p) const
{
    if (!m_view)
        return;
    NSRect frame =
        m_view->superview() ? m_view->superview()->convertRectToView(m_view->frame(), nil) : m_view->frame();
    if (NSWindow* window = m_view->window())
        frame = window->convertRectToScreen(frame);
    p.x += static_cast<int>(frame.origin.x);
    // Adds the distance from the top edge of the screen to the top of the view. With an edge of
    // 900, the view's origin at 200 and a height of 300, p.y grows by 400.
    p.y += static_cast<int>(topEdge() - frame.origin.y - m_view->frame().size.height);
}

void WindowImplBase::toScreen(Vosk::Rect& rect) const
{
    // A zero point sent through the other overload comes back as the view's screen offset. A shift
    // is enough, since size does not change; fromScreen subtracts the same offset.
    Vosk::Point offset;
    toScreen(offset);
    rect.moveBy(offset.x, offset.y);
}

void WindowImplBase::fromScreen(Vosk::Point& p) const
{
    Vosk::Point offset;
    toScreen(offset);
    p.x -= offset.x;
    p.y -= offset.y;
}

void WindowImplBase::setKeyFocus()
{
    if (m_window)
        m_window->makeKeyWindow();
}

bool WindowImplBase::releaseKeyFocus()
{
    return true;
}

void WindowImplBase::setModified(bool modified)
{
    if (m_window)
        m_window->setDocumentEdited(modified);
}

void WindowImplBase::setTrackMouseGlobal(bool track)
{
    if (m_view)
        msg<void>(m_view, OBJC_SELECTOR("setAlwaysInterceptMouse:"), BOOL(track));
}

void WindowImplBase::startRelativeMouseMove()
{
    // The flag makes moveOrDrag send relative moves, and the next call frees the mouse from the
    // cursor. The two belong together, and stopRelativeMouseMove reverses both.
    m_bRelativeMouse = true;
    CGAssociateMouseAndMouseCursorPosition(false);
    int32_t dx = 0, dy = 0;
    // The values are read and dropped, so that movement from before the mode began does not show
    // up in the first relative move.
    CGGetLastMouseDelta(&dx, &dy);
}

void WindowImplBase::stopRelativeMouseMove()
{
    m_bRelativeMouse = false;
    CGAssociateMouseAndMouseCursorPosition(true);
}

void WindowImplBase::textInputResetMarkedRange()
{
    if (m_view)
        if (NSTextInputContext* context = m_view->inputContext())
            context->discardMarkedText();
}

// Neither object is retained here. The superview keeps the view alive, and a window from
// createWindow holds its own reference until it is closed.
void WindowImplBase::attach(NSView* view, NSWindow* window)
{
    m_view = view;
    m_window = window;
}

void WindowImplBase::attachWindow(NSWindow* window)
{
    m_window = window;
}

// One device context serves every drawing pass: it borrows the given CGContext until detachDC, and
// the caller must not delete the returned pointer.
DeviceContext* WindowImplBase::attachDCTo(CGContextRef context)
{
    m_pDC->attachOSHandle(context);
    return m_pDC;
}

void WindowImplBase::detachDC()
{
    m_pDC->detachOSHandle();
}

// Last step of every ending. The owner is told first, then deleted if it was marked for that, and
// finally the impl deletes itself. It must therefore have been made with new, and callers may not
// touch a member afterwards.
void WindowImplBase::onViewDestroyed()
{
    WindowBase& window = m_owner;
    window.onImplDestroyed();
    if (m_bDeleteWindowObject)
        delete &window;
    delete this;
}

// --- WindowImpl

WindowImpl::~WindowImpl()
{
    if (m_delegate) {
        // A window does not retain its delegate, and others may still hold the delegate. Both
        // links are cut before the reference is released, so no late notification reaches the dead
        // impl.
        setIvarPtr(m_delegate, "pImpl", nil);
        if (m_window)
            m_window->setDelegate(nil);
        objc_release(m_delegate);
    }
}

// Does not release the delegate: the caller, delegateWillClose, is running inside it and releases
// it as its last use.
void WindowImpl::detachDelegate()
{
    if (m_window)
        m_window->setDelegate(nil);
    m_delegate = nullptr;
}

void WindowImpl::destroy()
{
    // The delegate goes first, so that the close() in the base class cannot come back through
    // windowWillClose:. It cannot be done later, because the base call may delete this object.
    if (m_delegate) {
        if (m_window)
            m_window->setDelegate(nil);
        setIvarPtr(m_delegate, "pImpl", nil);
        objc_release(m_delegate);
        m_delegate = nullptr;
    }
    WindowImplBase::destroy();
}

void WindowImpl::createWindowAndAttach(const WindowBase::CreateData& data, eWindowClass cls)
{
    createWindow(data, cls, true);
}

// Every early return leaves m_window null and sends no event, so callers tell failure from success
// by testing m_window.
void WindowImpl::createWindow(const WindowBase::CreateData& data, eWindowClass cls, bool withView)
{
    const double top = topEdge();
    NSSize size = NSMakeSize(400, 300);
    if (data.flags & WindowBase::CreateData::kHasSize)
        size = NSMakeSize(data.rect.width(), data.rect.height());
    // A provisional place at the left edge, with the content's top on the screen's top edge. The
    // real origin is set below, once the frame height including the title bar is known.
    const NSRect content = NSMakeRect(0, top - size.height, size.width, size.height);

    const uint32_t style = data.style;
    NSWindowStyleMask mask = 0;
    if (cls == kDialog) {
        // A dialog starts from nothing: it is titled when neither 0x08 nor 0x80 is set, and
        // closable when it is titled and 0x10 is set.
        if (!(style & 0x08) && !(style & 0x80)) {
            mask = NSWindowStyleMaskTitled;
            if (style & 0x10)
                mask |= NSWindowStyleMaskClosable;
        }
        if (style & 0x02)
            mask |= NSWindowStyleMaskResizable;
    } else {
        // Other windows start with the full set unless 0x80 is given, and the bits below take
        // parts away or add them. Style 0x21, for example, loses resizing and closing and stays
        // titled and miniaturisable.
        if (!(style & 0x80))
            mask = NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskMiniaturizable |
                   NSWindowStyleMaskResizable;
        if ((style & 0x01) && !(style & 0x02))
            mask &= ~NSWindowStyleMaskResizable;
        if ((style & 0x02) && !(style & 0x80))
            mask |= NSWindowStyleMaskResizable;
        if (style & 0x08)
            mask &= ~NSWindowStyleMaskTitled;
        if (style & 0x20)
            mask &= ~NSWindowStyleMaskClosable;
        if (style & 0x200)
            mask |= NSWindowStyleMaskNonactivatingPanel;
        if (cls == kPanel || cls == kOverlayPanel)
            mask |= NSWindowStyleMaskUtilityWindow;
    }
    // Passes the owner's auto-delete setting on, so that onViewDestroyed deletes the window object
    // along with the impl.
    if (m_owner.getAutoDelete())
        setDeleteWindowObject(true);

    Class windowClass = cls == kOverlayPanel ? overlayPanelClass()
                        : cls == kPanel      ? cocoaPanelClass()
                                             : cocoaWindowClass();
    if (!windowClass)
        return;
    auto* window = msg<NSWindow*>(msg<id>(windowClass, OBJC_SELECTOR("alloc")),
                                  OBJC_SELECTOR("initWithContentRect:styleMask:backing:defer:"), content,
                                  mask, NSBackingStoreType(NSBackingStoreBuffered), YES);
    if (!window)
        return;
    // setWorksWhenModal: belongs to NSPanel, so it is sent by selector after a check that the
    // object answers it.
    if (cls == kPanel && (style & 0x800) && window->respondsToSelector(OBJC_SELECTOR("setWorksWhenModal:")))
        msg<void>(window, OBJC_SELECTOR("setWorksWhenModal:"), YES);
    // The reference from alloc is given up by close(), so nothing here releases a window that was
    // attached successfully.
    window->setReleasedWhenClosed(YES);
    const bool panel = cls == kPanel || cls == kOverlayPanel;
    if (panel || (style & 0x100))
        window->setLevel((style & 0x800) ? NSPopUpMenuWindowLevel : NSFloatingWindowLevel);
    // Comes after the panel levels and so overrides them when both apply.
    if (style & 0x2000)
        window->setLevel(NSScreenSaverWindowLevel);

    double x = 100, y0 = 100;
    if (data.flags & WindowBase::CreateData::kHasPosition) {
        x = data.rect.left;
        y0 = data.rect.top;
    }
    // Uses the frame height, title bar included, so y0 is the top of the whole window: an edge of
    // 900, a frame 328 high and y0 100 give an origin of 472.
    window->setFrameOrigin(NSMakePoint(x, top - window->frame().size.height - y0));
    if (style & 0x1000) {
        // Both settings are needed for transparency: a clear background shows nothing through
        // while the window still claims to be opaque.
        window->setOpaque(NO);
        window->setBackgroundColor(NSColor::clearColor());
        m_owner.setAlphaBlending(true);
    }
    if (data.flags & WindowBase::CreateData::kHasTitle) {
        Vosk::NSStringRef title;
        title.createWith(data.getTitle(), true);
        window->setTitle(title.get());
    }

    if (withView) {
        NSView* view = View::createWithImplAndSize(this, CGSizeMake(size.width, size.height));
        if (!view) {
            objc_release(window); // nothing holds the window now
            return;
        }
        view->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
        window->contentView()->addSubview(view);
        attach(view, window);
        // The view is the delegate in this branch, so m_delegate stays null and the delegate
        // clean-up in destroy() and the destructor is skipped.
        window->setDelegate(view);
        window->setInitialFirstResponder(nullptr);
        window->makeFirstResponder(nullptr);
        // The content view retained the view in addSubview, so the creation reference can go.
        objc_release(view);
    } else {
        id delegate = msg<id>(msg<id>(windowDelegateClass(), OBJC_SELECTOR("alloc")), OBJC_SELECTOR("init"));
        // The cast to WindowImplBase comes first because delegateImpl reads the pointer back as
        // exactly that type; storing a WindowImpl pointer directly could give a different address.
        setIvarPtr(delegate, "pImpl", reinterpret_cast<id>(static_cast<WindowImplBase*>(this)));
        m_delegate = delegate;
        window->setDelegate(delegate);
        window->setInitialFirstResponder(nullptr);
        window->makeFirstResponder(nullptr);
        attachWindow(window);
    }
    // Sent last, when pointers and delegate are in place, so a handler can already use the window.
    EventData none;
    sendEvent(kEventWindowCreated, &none, false);
}

// --- StandaloneWindowImpl

StandaloneWindowImpl::~StandaloneWindowImpl() = default;

void StandaloneWindowImpl::createWindowAndAttach(const WindowBase::CreateData& data, eWindowClass cls)
{
    createWindow(data, cls, true);
    // Style bit 0x01, which also takes resizing away in createWindow, keeps the window from being
    // offered full screen.
    if (m_window && !(data.style & 0x01))
        m_window->setCollectionBehavior(NSWindowCollectionBehaviorFullScreenPrimary);
}

bool StandaloneWindowImpl::isFullScreenMode() const
{
    return m_window && (m_window->styleMask() & NSWindowStyleMaskFullScreen);
}

void StandaloneWindowImpl::setFullScreenMode(const Vosk::Point&)
{
    // toggleFullScreen: switches either way, so the current mode is checked first; otherwise a
    // second call would leave full screen again.
    if (!m_window || isFullScreenMode())
        return;
    m_window->toggleFullScreen(nil);
    SizeChangedEventData size;
    sendEvent(kEventWindowSizeChanged, &size, false);
}

void StandaloneWindowImpl::resetFullScreenMode()
{
    if (!m_window || !isFullScreenMode())
        return;
    m_window->toggleFullScreen(nil);
    SizeChangedEventData size;
    sendEvent(kEventWindowSizeChanged, &size, false);
}

// --- DialogImpl

void DialogImpl::stopModal()
{
    // NSApplication's stopModal ends whichever modal session is current, so a repeated call must
    // stop here or it could end the session of another dialog.
    if (!m_bModal)
        return;
    m_bModal = false;
    NSApplication::sharedApplication()->stopModal();
}

} // namespace Orvo::Mirra::COCOA
