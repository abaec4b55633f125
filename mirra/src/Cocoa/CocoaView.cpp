// OrvoCocoaView: registration, creation and teardown, painting, frame and backing changes, and the
// window delegate messages.
#include "Cocoa/CocoaView.h"

#include <AppKit/NSEvent.h>
#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSPasteboard.h>
#include <AppKit/NSTextInputClient.h>
#include <AppKit/NSTrackingArea.h>
#include <AppKit/NSView.h>
#include <AppKit/NSWindow.h>
#include <CoreFoundation/CFArray.h>
#include <Foundation/NSNotificationCenter.h>

#include "Cocoa/CocoaWindowImpl.h"
#include "Mirra/ClipBoardFormat.h"
#include "Windowing/WindowAppLink.h"

namespace Orvo::Mirra::COCOA {

View::DragViewData View::s_theDragViewData;
View::DragViewDataProvider View::s_pfnGetDragViewData = nullptr;
bool View::s_bCocoaDrawRectUnion = true;

namespace {

using Vosk::OBJC::getIvarPtr;
using Vosk::OBJC::setIvarPtr;

Class viewClass();

int s_viewCloseDepth = 0;

bool highResolution()
{
    DETAIL::WindowAppLink* link = DETAIL::getWindowAppLink();
    return link && link->isHighResolution();
}

// The record of the last mouse event must not name a view that went or lost its window.
void forgetDragView(id view)
{
    if (View::s_theDragViewData.view == view) {
        View::s_theDragViewData.view = nullptr;
        View::s_theDragViewData.event = nullptr;
    }
}

void send(WindowImplBase* impl, unsigned id, EventData* data)
{
    impl->sendEvent(id, data, false);
}

id initWithImplAndSize(id self, SEL, WindowImplBase* impl, CGSize size)
{
    self = msgSuper<id>(viewClass(), self, OBJC_SELECTOR("initWithFrame:"),
                        NSMakeRect(0, 0, size.width, size.height));
    if (self) {
        setIvarPtr(self, "pImpl", reinterpret_cast<id>(impl));
        setIvarPtr(self, "pTextInputState", reinterpret_cast<id>(new TextInputState));
        auto* view = static_cast<NSView*>(self);
        const void* types[] = {NSStringPboardType, NSFilenamesPboardType,
                               InternalClipBoardFormat::FormatHandle().getType()};
        CFArrayRef array = CFArrayCreate(nullptr, types, 3, &kCFTypeArrayCallBacks);
        view->registerForDraggedTypes(reinterpret_cast<NSArray*>(const_cast<__CFArray*>(array)));
        CFRelease(array);
        NSTrackingArea* area = NSTrackingArea::alloc()->initWithRect(view->frame(), 0x647, self, nil);
        view->addTrackingArea(static_cast<NSTrackingArea*>(objc_autorelease(area)));
        NSNotificationCenter* centre = NSNotificationCenter::defaultCenter();
        centre->addObserver(self, OBJC_SELECTOR("frameDidChanged:"), NSViewBoundsDidChangeNotification, self);
        centre->addObserver(self, OBJC_SELECTOR("frameDidChanged:"), NSViewFrameDidChangeNotification, self);
    }
    setIvarPtr(self, "pEventMonitor", nil);
    return self;
}

void dealloc(id self, SEL)
{
    if (id monitor = getIvarPtr(self, "pEventMonitor")) {
        setIvarPtr(self, "pEventMonitor", nil);
        NSEvent::removeMonitor(monitor);
    }
    NSNotificationCenter::defaultCenter()->removeObserver(self);
    if (auto* state = View::textInputStateOf(self)) {
        objc_release(state->m_keyEvent);
        setIvarPtr(self, "pTextInputState", nil);
        delete state;
    }
    if (WindowImplBase* impl = View::implOf(self)) {
        setIvarPtr(self, "pImpl", nil);
        impl->onCocoaWindowGone();
    }
    forgetDragView(self);
    msgSuper<void>(viewClass(), self, OBJC_SELECTOR("dealloc"));
}

BOOL isOpaque(id self, SEL)
{
    WindowImplBase* impl = View::implOf(self);
    return impl && !impl->getOwner().hasAlphaBlending();
}

void paintOnce(WindowImplBase* impl, CGContextRef context, const NSRect* clip)
{
    DeviceContext* dc = impl->attachDCTo(context);
    dc->setScale(highResolution() ? impl->getBackingScaleFactor() : 1.0f, dc->getScaleY());
    if (clip)
        CGContextClipToRect(context, *clip);
    const std::weak_ptr<void> alive = impl->lifeToken();
    PaintEventData paint;
    paint.context = dc;
    send(impl, kEventWindowPaint, &paint);
    if (!alive.expired())
        impl->detachDC();
}

void drawRect(id self, SEL, NSRect)
{
    WindowImplBase* impl = View::implOf(self);
    if (!impl)
        return;
    auto context = static_cast<CGContextRef>(NSGraphicsContext::currentContext()->graphicsPort());
    if (View::s_bCocoaDrawRectUnion) {
        paintOnce(impl, context, nullptr);
        return;
    }
    const NSRect* rects = nullptr;
    NSInteger count = 0;
    static_cast<NSView*>(self)->getRectsBeingDrawn(&rects, &count);
    const std::vector<NSRect> parts(rects, rects + count);
    const std::weak_ptr<void> alive = impl->lifeToken();
    for (const NSRect& r : parts) {
        if (alive.expired())
            return;
        paintOnce(impl, context, &r);
    }
}

void setFrameSize(id self, SEL op, NSSize size)
{
    msgSuper<void>(viewClass(), self, op, size);
    if (WindowImplBase* impl = View::implOf(self)) {
        SizeChangedEventData changed;
        send(impl, kEventWindowSizeChanged, &changed);
    }
}

void setFrameOrigin(id self, SEL op, NSPoint origin)
{
    msgSuper<void>(viewClass(), self, op, origin);
    if (WindowImplBase* impl = View::implOf(self)) {
        EventData none;
        send(impl, kEventWindowMoved, &none);
    }
}

void frameDidChanged(id self, SEL, NSNotification*)
{
    if (WindowImplBase* impl = View::implOf(self)) {
        SizeChangedEventData changed;
        send(impl, kEventWindowSizeChanged, &changed);
    }
}

void viewDidChangeBackingProperties(id self, SEL)
{
    WindowImplBase* impl = View::implOf(self);
    if (!impl || !highResolution() || !impl->getCocoaWindow())
        return;
    ScaleEventData scale;
    scale.scale =
        static_cast<float>(static_cast<NSView*>(self)->convertSizeToBacking(NSMakeSize(1, 1)).width);
    send(impl, kEventWindowScaleChanged, &scale);
}

// --- Delegate messages of the view's window

BOOL windowShouldClose(id self, SEL, id)
{
    return windowShouldCloseFor(View::implOf(self));
}

void windowWillClose(id self, SEL, NSNotification*)
{
    WindowImplBase* impl = View::implOf(self);
    if (!impl || s_viewCloseDepth > 0)
        return;
    ++s_viewCloseDepth;
    setIvarPtr(self, "pImpl", nil);
    forgetDragView(self);
    impl->onCocoaWindowGone();
    --s_viewCloseDepth;
}

void windowState(id self, SEL op, NSNotification*)
{
    windowStateChangedFor(View::implOf(self), op, false);
}

CGSize windowWillResize(id self, SEL, NSWindow*, CGSize proposed)
{
    auto* view = static_cast<NSView*>(self);
    return windowWillResizeFor(View::implOf(self), view->window(), proposed);
}

struct ViewClass {
    Class cls = nullptr;
    Vosk::OBJC::ClassFactory factory{cls};

    ViewClass()
    {
        Vosk::OBJC::ClassFactory& f = factory;
        if (!f.generateUniqueClass("OrvoCocoaView", "NSView"))
            return;
        f.addMemberVar("pImpl", sizeof(void*), 3, "^v");
        f.addMemberVar("pEventMonitor", sizeof(id), 3, "@");
        f.addProtocol("NSTextInputClient");
        f.addMethod(sel("initWithImpl:andSize:"), &initWithImplAndSize);
        f.addMethod(sel("dealloc"), &dealloc);
        f.addMethod(
            sel("isFlipped"), +[](id, SEL) -> BOOL { return YES; });
        f.addMethod(
            sel("wantsDefaultClipping"), +[](id, SEL) -> BOOL { return View::s_bCocoaDrawRectUnion; });
        f.addMethod(
            sel("acceptsFirstResponder"), +[](id, SEL) -> BOOL { return YES; });
        f.addMethod(
            sel("becomeFirstResponder"), +[](id, SEL) -> BOOL { return YES; });
        f.addMethod(
            sel("canBecomeKeyView"), +[](id, SEL) -> BOOL { return YES; });
        f.addMethod(
            sel("acceptsFirstMouse:"), +[](id, SEL, NSEvent*) -> BOOL { return YES; });
        f.addMethod(sel("isOpaque"), &isOpaque);
        f.addMethod(sel("drawRect:"), &drawRect);
        f.addMethod(sel("setFrameSize:"), &setFrameSize);
        f.addMethod(sel("setFrameOrigin:"), &setFrameOrigin);
        f.addMethod(sel("frameDidChanged:"), &frameDidChanged);
        f.addMethod(sel("viewDidChangeBackingProperties"), &viewDidChangeBackingProperties);
        f.addMethod(sel("windowShouldClose:"), &windowShouldClose);
        f.addMethod(sel("windowWillClose:"), &windowWillClose);
        for (const char* name :
             {"windowDidBecomeMain:", "windowDidResignMain:", "windowDidBecomeKey:", "windowDidResignKey:"})
            f.addMethod(sel(name), &windowState);
        f.addMethod(sel("windowWillResize:toSize:"), &windowWillResize);
        addViewMouseMethods(f);
        f.addMemberVar("pTextInputState", sizeof(void*), 3, "^v");
        addViewKeyboardMethods(f);
        addViewDragMethods(f);
        f.doRegister();
    }
};

Class viewClass()
{
    static ViewClass s_class;
    return s_class.cls;
}

// Registered during static initialisation, as the framework's other Cocoa classes.
[[maybe_unused]] const Class s_viewClassAtStart = viewClass();

} // namespace

Class View::getClass()
{
    return viewClass();
}

NSView* View::createWithImplAndSize(WindowImplBase* impl, const CGSize& size)
{
    Class cls = viewClass();
    if (!cls)
        return nullptr;
    return msg<NSView*>(msg<id>(cls, OBJC_SELECTOR("alloc")), OBJC_SELECTOR("initWithImpl:andSize:"), impl,
                        size);
}

void View::detachImpl(NSView* view)
{
    setIvarPtr(view, "pImpl", nil);
    forgetDragView(view);
}

WindowImplBase* View::implOf(id view)
{
    return reinterpret_cast<WindowImplBase*>(getIvarPtr(view, "pImpl"));
}

TextInputState* View::textInputStateOf(id view)
{
    return reinterpret_cast<TextInputState*>(getIvarPtr(view, "pTextInputState"));
}

bool View::getDragViewData(DragViewData*& out)
{
    if (!s_pfnGetDragViewData) {
        out = &s_theDragViewData;
        return true;
    }
    DragViewData* provided = nullptr;
    if (!s_pfnGetDragViewData(&provided, sizeof(DragViewData)) || !provided)
        return false;
    out = provided;
    if (NSView* view = provided->view) {
        CFStringRef internal = InternalClipBoardFormat::FormatHandle().getType();
        if (!view->registeredDraggedTypes()->containsObject((id)internal)) {
            const void* types[] = {internal};
            CFArrayRef array = CFArrayCreate(nullptr, types, 1, &kCFTypeArrayCallBacks);
            view->registerForDraggedTypes(reinterpret_cast<NSArray*>(const_cast<__CFArray*>(array)));
            CFRelease(array);
        }
    }
    return true;
}

// --- Delegate messages shared with the delegate class

BOOL windowShouldCloseFor(WindowImplBase* impl)
{
    if (!impl)
        return YES;
    QueryEventData query;
    impl->sendEvent(kEventWindowShouldClose, &query, false);
    if (!query.answer)
        return NO;
    if (impl->isModal())
        if (auto* dialog = dynamic_cast<DialogImpl*>(impl)) {
            dialog->stopModal();
            return NO;
        }
    return YES;
}

void windowStateChangedFor(WindowImplBase* impl, SEL message, bool lostKeyFirst)
{
    if (!impl)
        return;
    const std::string name = sel_getName(message);
    unsigned first = 0;
    unsigned second = 0;
    if (name == "windowDidBecomeMain:") {
        first = kEventWindowBecameMain;
    } else if (name == "windowDidResignMain:") {
        first = kEventWindowResignedMain;
    } else if (name == "windowDidBecomeKey:") {
        first = kEventWindowBecameKey;
    } else if (name == "windowDidResignKey:") {
        first = lostKeyFirst ? kEventWindowLostKey : kEventWindowResigningKey;
        second = lostKeyFirst ? kEventWindowResigningKey : kEventWindowLostKey;
    } else {
        return;
    }
    const std::weak_ptr<void> alive = impl->lifeToken();
    EventData none;
    impl->sendEvent(first, &none, false);
    if (second && !alive.expired())
        impl->sendEvent(second, &none, false);
}

CGSize windowWillResizeFor(WindowImplBase* impl, NSWindow* window, CGSize proposed)
{
    if (!impl || !window)
        return proposed;
    WillResizeEventData limits;
    if (!impl->sendEvent(kEventWindowWillResize, &limits, false))
        return proposed;
    const NSRect content = window->contentRectForFrameRect(NSMakeRect(0, 0, proposed.width, proposed.height));
    int w = static_cast<int>(content.size.width);
    int h = static_cast<int>(content.size.height);
    bool changed = false;
    if (limits.flags & WillResizeEventData::kHasMinimumSize) {
        if (limits.minWidth > w || limits.minHeight > h)
            changed = true;
        w = std::max(w, limits.minWidth);
        h = std::max(h, limits.minHeight);
    }
    if (limits.flags & WillResizeEventData::kHasMaximumSize) {
        if (w > limits.maxWidth) {
            w = limits.maxWidth;
            changed = true;
        }
        if (h > limits.maxHeight) {
            h = limits.maxHeight;
            changed = true;
        }
    }
    if (!changed)
        return proposed;
    return window->frameRectForContentRect(NSMakeRect(content.origin.x, content.origin.y, w, h)).size;
}

} // namespace Orvo::Mirra::COCOA
