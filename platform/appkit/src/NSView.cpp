// NSView: geometry, the view tree, the dirty region and drawing, tracking areas, dragged types and
// the input context.
#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSTextInputClient.h>
#include <AppKit/NSView.h>
#include <AppKit/NSWindow.h>
#include <CoreFoundation/CFArray.h>
#include <Foundation/NSNotificationCenter.h>

#include <algorithm>

#include "AppKitInternal.h"
#include <objc/builtin.h>

NSString* const NSViewFrameDidChangeNotification = NSSTR("NSViewFrameDidChangeNotification");
NSString* const NSViewBoundsDidChangeNotification = NSSTR("NSViewBoundsDidChangeNotification");

namespace {

using namespace orvo::platform::appkit;

// State of one view. Ownership runs downwards: a view retains its subviews, while superview and
// window are plain back pointers that removeFromSuperview, dealloc and setViewWindow must reset in
// time. The bounds are not stored; boundsOf derives them from the frame.
struct NSViewState {
    NSRect frame;
    NSView* superview = nullptr;   // not retained
    // Ordered back to front: displayView paints from the start, hitTest searches from the end.
    std::vector<NSView*> subviews; // retained
    NSWindow* window = nullptr;    // not retained
    NSAutoresizingMaskOptions autoresizingMask = NSViewNotSizable;
    bool hidden = false;
    // What the next display pass has to paint. addDirty clips each rectangle to the bounds and
    // keeps out those that lie within another.
    std::vector<NSRect> dirty;                  // own coordinates
    // Filled by displayView just before drawRect: and cleared just after it. getRectsBeingDrawn
    // hands out a pointer into this vector.
    std::vector<NSRect> beingDrawn;             // during drawRect:
    std::vector<NSTrackingArea*> trackingAreas; // retained
    CFArrayRef draggedTypes = nullptr;          // retained
    id inputContext = nil;                      // retained, made on first use
};

NSViewState& state(NSView* view)
{
    return objc::stateOf<NSViewState>(view);
}

CGFloat maxX(const NSRect& r)
{
    return r.origin.x + r.size.width;
}
CGFloat maxY(const NSRect& r)
{
    return r.origin.y + r.size.height;
}

// Rectangles that merely touch do not overlap: for x ranges 0 to 10 and 10 to 20, x0 and x1 are
// both 10 and the zero rectangle is returned.
NSRect intersection(const NSRect& a, const NSRect& b)
{
    const CGFloat x0 = std::max(a.origin.x, b.origin.x);
    const CGFloat y0 = std::max(a.origin.y, b.origin.y);
    const CGFloat x1 = std::min(maxX(a), maxX(b));
    const CGFloat y1 = std::min(maxY(a), maxY(b));
    if (x1 <= x0 || y1 <= y0)
        return NSRect{};
    return NSMakeRect(x0, y0, x1 - x0, y1 - y0);
}

// Written as a negation so that a size that is not a number counts as empty too, since such a
// comparison is false.
bool isEmpty(const NSRect& r)
{
    return !(r.size.width > 0 && r.size.height > 0);
}

// Gives the bounding box of both. An empty operand is skipped, or a zero rectangle would stretch
// the result to the origin: with {50,50,10,10} it gives that rectangle, not {0,0,60,60}.
NSRect united(const NSRect& a, const NSRect& b)
{
    if (isEmpty(a))
        return b;
    if (isEmpty(b))
        return a;
    const CGFloat x0 = std::min(a.origin.x, b.origin.x);
    const CGFloat y0 = std::min(a.origin.y, b.origin.y);
    return NSMakeRect(x0, y0, std::max(maxX(a), maxX(b)) - x0, std::max(maxY(a), maxY(b)) - y0);
}

// Equal edges count as inside, so a rectangle contains itself. addDirty relies on this to drop
// duplicates.
bool contains(const NSRect& outer, const NSRect& inner)
{
    return inner.origin.x >= outer.origin.x && inner.origin.y >= outer.origin.y &&
           maxX(inner) <= maxX(outer) && maxY(inner) <= maxY(outer);
}

// The origin is fixed at zero, so a view's coordinates differ from its superview's by the frame
// origin and the direction of y alone.
NSRect boundsOf(NSView* view)
{
    return NSMakeRect(0, 0, state(view).frame.size.width, state(view).frame.size.height);
}

// Sent as a message so that a subclass's override counts. A null view is not flipped, which makes
// y run upwards in the base coordinates above a root view.
BOOL flipped(NSView* view)
{
    return view ? msg<BOOL>(view, OBJC_SELECTOR("isFlipped")) : NO;
}

// A point of the view to its superview (or, for a view without one, the window's base).
NSPoint toParent(NSView* view, NSPoint p)
{
    const NSRect& f = state(view).frame;
    // The step between the two systems is the distance from the view's top edge, which means the
    // same whichever way y runs. With frame {10,20,100,50}, neither side flipped, and p (5,5),
    // fromTop is 45 and the result is (15,25); in a flipped superview y would be 20 + 45 = 65.
    const CGFloat fromTop = flipped(view) ? p.y : f.size.height - p.y;
    const CGFloat y =
        flipped(state(view).superview) ? f.origin.y + fromTop : f.origin.y + f.size.height - fromTop;
    return NSMakePoint(f.origin.x + p.x, y);
}

// Exact inverse of toParent, again by way of the distance from the top: with frame {10,20,100,50}
// and nothing flipped, (15,25) gives fromTop 45 and so (5,5). A change to one of the two needs the
// matching change in the other.
NSPoint fromParent(NSView* view, NSPoint p)
{
    const NSRect& f = state(view).frame;
    const CGFloat fromTop =
        flipped(state(view).superview) ? p.y - f.origin.y : f.origin.y + f.size.height - p.y;
    return NSMakePoint(p.x - f.origin.x, flipped(view) ? fromTop : f.size.height - fromTop);
}

// Climbs one superview at a time, so the cost grows with the depth of the view. For a view in a
// window the result is in the base coordinates of that window.
NSPoint toBase(NSView* view, NSPoint p)
{
    for (NSView* v = view; v; v = state(v).superview)
        p = toParent(v, p);
    return p;
}

// The conversion has to start at the outermost view, but the links lead upwards only, so the chain
// is collected first and then walked in reverse.
NSPoint fromBase(NSView* view, NSPoint p)
{
    std::vector<NSView*> chain;
    for (NSView* v = view; v; v = state(v).superview)
        chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        p = fromParent(*it, p);
    return p;
}

// A flip can turn the lower corner into the upper one, so the origin is taken from the minima and
// the size from the distances: (0,50) and (10,20) give {0,20,10,30}.
NSRect rectFromCorners(NSPoint a, NSPoint b)
{
    return NSMakeRect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y));
}

// Two opposite corners are enough, because the steps between views shift and mirror but do not
// rotate or scale.
NSRect rectToBase(NSView* view, NSRect r)
{
    return rectFromCorners(toBase(view, r.origin), toBase(view, NSMakePoint(maxX(r), maxY(r))));
}

NSRect rectFromBase(NSView* view, NSRect r)
{
    return rectFromCorners(fromBase(view, r.origin), fromBase(view, NSMakePoint(maxX(r), maxY(r))));
}

// Observers run inside this call, which is why the setters post as their last step, once the new
// geometry is stored.
void post(NSView* view, NSString* name)
{
    NSNotificationCenter::defaultCenter()->postNotificationName(name, view);
}

// Adds an area to be painted, in the view's own coordinates. What lies outside the bounds is cut
// off, and an area that ends up empty does not ask for a display pass.
void addDirty(NSView* view, NSRect rect)
{
    NSViewState& s = state(view);
    rect = intersection(rect, boundsOf(view));
    if (isEmpty(rect))
        return;
    // An area already covered by one entry adds nothing, and the display pass for that entry has
    // been requested before.
    for (const NSRect& r : s.dirty)
        if (contains(r, rect))
            return;
    // Entries that lie within the new rectangle are now redundant: {0,0,10,10} goes when
    // {0,0,20,20} arrives.
    s.dirty.erase(
        std::remove_if(s.dirty.begin(), s.dirty.end(), [&](const NSRect& r) { return contains(rect, r); }),
        s.dirty.end());
    s.dirty.push_back(rect);
    orvo::platform::appkit::displayMayBeNeeded();
    // The 33rd entry folds the list into one bounding box. That may paint more than was marked,
    // but it keeps the scans above short.
    if (s.dirty.size() > 32) { // a region of many parts is drawn as one
        NSRect all;
        for (const NSRect& r : s.dirty)
            all = united(all, r);
        s.dirty.assign(1, all);
    }
}

// --- Methods

NSView* initWithFrame(NSView* self, SEL, NSRect frame)
{
    self = msgSuper<NSView*>(NSView::objcClass(), self, OBJC_SELECTOR("init"));
    if (self)
        state(self).frame = frame;
    return self;
}

// Goes through the message, so a subclass that overrides initWithFrame: has its version run for a
// plain init as well.
NSView* init(NSView* self, SEL)
{
    return msg<NSView*>(self, OBJC_SELECTOR("initWithFrame:"), NSRect{});
}

void dealloc(NSView* self, SEL)
{
    NSViewState& s = state(self);
    // Must come while the view is still whole: windows hold plain pointers to it as first
    // responder or as the target of a mouse press, and these are reset here.
    forgetView(self);
    std::vector<NSView*> subviews;
    // The list is moved out first, so that code run by the messages below finds no subviews here
    // and cannot disturb the loop.
    subviews.swap(s.subviews);
    for (NSView* sub : subviews) {
        // A subview may outlive this view when someone else retains it, so its links to the
        // superview, the next responder and the window are cut before the reference is given up.
        state(sub).superview = nullptr;
        msg<void>(sub, OBJC_SELECTOR("setNextResponder:"), static_cast<NSResponder*>(nullptr));
        setViewWindow(sub, nil);
        objc_release(sub);
    }
    for (NSTrackingArea* area : s.trackingAreas)
        objc_release(area);
    s.trackingAreas.clear();
    // CFRelease must not be given a null reference, hence the test; objc_release accepts nil.
    if (s.draggedTypes)
        CFRelease(s.draggedTypes);
    s.draggedTypes = nullptr;
    objc_release(s.inputContext);
    s.inputContext = nil;
    // Must stay last, because it ends the life of the object that the state belongs to.
    msgSuper<void>(NSView::objcClass(), self, OBJC_SELECTOR("dealloc"));
}

NSRect frame(NSView* self, SEL)
{
    return state(self).frame;
}

NSRect bounds(NSView* self, SEL)
{
    return boundsOf(self);
}

// Posts the notification even when the origin is unchanged. setFrame and
// resizeWithOldSuperviewSize compare first and so avoid needless ones.
void setFrameOrigin(NSView* self, SEL, NSPoint origin)
{
    state(self).frame.origin = origin;
    post(self, NSViewFrameDidChangeNotification);
}

// Sent by the superview's setFrameSize after it has stored its new size: the old size comes as the
// argument, the new one is read from the superview's state.
void resizeWithOldSuperviewSize(NSView* self, SEL, NSSize oldSize)
{
    NSViewState& s = state(self);
    if (!s.superview)
        return;
    const NSSize newSize = state(s.superview).frame.size;
    NSRect f = s.frame;
    // Splits the change of the superview's length evenly over the flexible parts of one axis. If
    // it grows from 100 to 160 and the size and the far margin are flexible, each share is 30: the
    // view gets 30 longer, its origin stays, and the far margin takes the rest without being
    // stored.
    auto distribute = [](CGFloat delta, bool minMargin, bool size, bool maxMargin, CGFloat& origin,
                         CGFloat& length) {
        const int parts = (minMargin ? 1 : 0) + (size ? 1 : 0) + (maxMargin ? 1 : 0);
        // With nothing flexible the view keeps its origin and size; this also avoids a division by
        // zero.
        if (parts == 0)
            return;
        const CGFloat share = delta / parts;
        if (minMargin)
            origin += share;
        // Shrinking stops at zero, so a view does not get a negative size.
        if (size)
            length = std::max<CGFloat>(0, length + share);
    };
    const NSAutoresizingMaskOptions m = s.autoresizingMask;
    distribute(newSize.width - oldSize.width, m & NSViewMinXMargin, m & NSViewWidthSizable,
               m & NSViewMaxXMargin, f.origin.x, f.size.width);
    distribute(newSize.height - oldSize.height, m & NSViewMinYMargin, m & NSViewHeightSizable,
               m & NSViewMaxYMargin, f.origin.y, f.size.height);
    // Sent as messages so that overrides take part, and only for what changed, so an unaffected
    // view posts no notification.
    if (f.origin.x != s.frame.origin.x || f.origin.y != s.frame.origin.y)
        msg<void>(self, OBJC_SELECTOR("setFrameOrigin:"), f.origin);
    if (f.size.width != s.frame.size.width || f.size.height != s.frame.size.height)
        msg<void>(self, OBJC_SELECTOR("setFrameSize:"), f.size);
}

void setFrameSize(NSView* self, SEL, NSSize size)
{
    NSViewState& s = state(self);
    const NSSize old = s.frame.size;
    // Stored before the subviews are asked to resize, because each of them reads its superview's
    // new size from here.
    s.frame.size = size;
    if (old.width != size.width || old.height != size.height) {
        // Overrides run by the messages may add or remove subviews, so the loop works on a copy
        // whose members are retained until their turn is over.
        std::vector<NSView*> subviews = s.subviews;
        for (NSView* sub : subviews)
            objc_retain(sub);
        for (NSView* sub : subviews) {
            msg<void>(sub, OBJC_SELECTOR("resizeWithOldSuperviewSize:"), old);
            objc_release(sub);
        }
        // The whole view is to be redrawn, and the earlier entries are replaced because they may
        // lie outside the new bounds. A view without area keeps an empty list and asks for no
        // display.
        s.dirty.assign(1, boundsOf(self));
        if (s.dirty.front().size.width <= 0 || s.dirty.front().size.height <= 0)
            s.dirty.clear();
        else
            orvo::platform::appkit::displayMayBeNeeded();
    }
    // The bounds follow the frame here, so only the frame is reported changed: observers of both
    // hear of a resize once.
    post(self, NSViewFrameDidChangeNotification);
}

void setFrame(NSView* self, SEL, NSRect frame)
{
    // A reference to the live frame, so the size test below sees what setFrameOrigin: left behind.
    // Setting the same frame sends nothing; changing both origin and size posts two notifications.
    const NSRect& f = state(self).frame;
    if (frame.origin.x != f.origin.x || frame.origin.y != f.origin.y)
        msg<void>(self, OBJC_SELECTOR("setFrameOrigin:"), frame.origin);
    if (frame.size.width != f.size.width || frame.size.height != f.size.height)
        msg<void>(self, OBJC_SELECTOR("setFrameSize:"), frame.size);
}

NSView* superview(NSView* self, SEL)
{
    return state(self).superview;
}

NSArray* subviews(NSView* self, SEL)
{
    // Built from a copy of the list, so a caller can add or remove subviews while walking the
    // result.
    return arrayWithObjects(std::vector<id>(state(self).subviews.begin(), state(self).subviews.end()));
}

NSWindow* window(NSView* self, SEL)
{
    return state(self).window;
}

void removeFromSuperview(NSView* self, SEL)
{
    NSViewState& s = state(self);
    NSView* parent = s.superview;
    // A view without a superview is left alone, which includes the content view of a window: that
    // one is detached by setContentView:.
    if (!parent)
        return;
    auto& siblings = state(parent).subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    // The frame is in the parent's coordinates, so it names exactly the area that the parent has
    // to repaint.
    addDirty(parent, s.frame);
    s.superview = nullptr;
    msg<void>(self, OBJC_SELECTOR("setNextResponder:"), static_cast<NSResponder*>(nullptr));
    setViewWindow(self, nil);
    // Drops the reference that the parent's list held. It may be the last one, so self must not be
    // used after it.
    objc_release(self);
}

void addSubview(NSView* self, SEL, NSView* view)
{
    if (!view || view == self)
        return;
    // Taken before the removal, since the old superview's reference may be the last one keeping
    // the view alive.
    objc_retain(view);
    // Also covers a view that is already a subview here: it leaves its place and is appended
    // again, and so comes to the front.
    msg<void>(view, OBJC_SELECTOR("removeFromSuperview"));
    state(self).subviews.push_back(view); // the reference taken above
    orvo::platform::appkit::displayMayBeNeeded();
    // Set before setViewWindow, which sends viewDidMoveToWindow: an override of that can already
    // ask for its superview.
    state(view).superview = self;
    msg<void>(view, OBJC_SELECTOR("setNextResponder:"), static_cast<NSResponder*>(self));
    setViewWindow(view, state(self).window);
    addDirty(view, boundsOf(view));
}

// The point is in the coordinates of the superview, or in base coordinates for a content view. It
// returns the frontmost, deepest view under the point, and nil for a hidden view together with all
// below it.
NSView* hitTest(NSView* self, SEL, NSPoint point)
{
    NSViewState& s = state(self);
    if (s.hidden)
        return nil;
    const NSRect& f = s.frame;
    // The low edges belong to the view and the high edges do not, so a point on the border of two
    // adjoining views hits one of them: with x from 0 to 10, 0 is inside and 10 is not.
    if (point.x < f.origin.x || point.y < f.origin.y || point.x >= maxX(f) || point.y >= maxY(f))
        return nil;
    const NSPoint local = fromParent(self, point);
    // The last subview is painted on top, so it is asked first.
    for (auto it = s.subviews.rbegin(); it != s.subviews.rend(); ++it)
        if (NSView* hit = msg<NSView*>(*it, OBJC_SELECTOR("hitTest:"), local))
            return hit;
    return self;
}

// Passing NO forgets the dirty area of this view alone; its subviews keep theirs.
void setNeedsDisplay(NSView* self, SEL, BOOL needs)
{
    if (needs)
        addDirty(self, boundsOf(self));
    else
        state(self).dirty.clear();
}

void setNeedsDisplayInRect(NSView* self, SEL, NSRect rect)
{
    addDirty(self, rect);
}

// Answers for this view by itself. viewTreeNeedsDisplay is the question for a whole tree.
BOOL needsDisplay(NSView* self, SEL)
{
    return !state(self).dirty.empty();
}

void getRectsBeingDrawn(NSView* self, SEL, const NSRect** rects, NSInteger* count)
{
    // The pointer is good during drawRect: only, as displayView clears the vector afterwards;
    // outside it the answer is null and 0. Either out parameter may be null.
    NSViewState& s = state(self);
    if (rects)
        *rects = s.beingDrawn.empty() ? nullptr : s.beingDrawn.data();
    if (count)
        *count = static_cast<NSInteger>(s.beingDrawn.size());
}

// A nil view stands for the base coordinates of the window. The path between two views leads
// through that base, so both should belong to the same tree.
NSPoint convertPointFromView(NSView* self, SEL, NSPoint point, NSView* view)
{
    return fromBase(self, view ? toBase(view, point) : point);
}

NSPoint convertPointToView(NSView* self, SEL, NSPoint point, NSView* view)
{
    const NSPoint base = toBase(self, point);
    return view ? fromBase(view, base) : base;
}

NSRect convertRectToView(NSView* self, SEL, NSRect rect, NSView* view)
{
    const NSRect base = rectToBase(self, rect);
    return view ? rectFromBase(view, base) : base;
}

NSRect convertRectFromView(NSView* self, SEL, NSRect rect, NSView* view)
{
    return rectFromBase(self, view ? rectToBase(view, rect) : rect);
}

NSSize convertSizeToBacking(NSView* self, SEL, NSSize size)
{
    // A view outside a window has no screen to ask and is given a scale of 1.
    const CGFloat scale = state(self).window ? state(self).window->backingScaleFactor() : 1.0;
    return NSMakeSize(size.width * scale, size.height * scale);
}

// An area added twice is stored and retained twice, and removeTrackingArea takes away one entry at
// a time.
void addTrackingArea(NSView* self, SEL, NSTrackingArea* area)
{
    if (area)
        state(self).trackingAreas.push_back(static_cast<NSTrackingArea*>(objc_retain(area)));
}

void removeTrackingArea(NSView* self, SEL, NSTrackingArea* area)
{
    auto& areas = state(self).trackingAreas;
    auto it = std::find(areas.begin(), areas.end(), area);
    // An area that was not added here is ignored, so there is no release without a matching
    // retain.
    if (it == areas.end())
        return;
    areas.erase(it);
    objc_release(area);
}

NSArray* trackingAreas(NSView* self, SEL)
{
    return arrayWithObjects(
        std::vector<id>(state(self).trackingAreas.begin(), state(self).trackingAreas.end()));
}

void registerForDraggedTypes(NSView* self, SEL, NSArray* types)
{
    NSViewState& s = state(self);
    if (!types)
        return;
    // A new array is made even when one exists, because registeredDraggedTypes hands out the
    // stored object itself and a caller's array should not change under it.
    CFMutableArrayRef all = s.draggedTypes ? CFArrayCreateMutableCopy(nullptr, 0, s.draggedTypes)
                                           : CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    const auto added = reinterpret_cast<CFArrayRef>(types);
    for (CFIndex i = 0; i < CFArrayGetCount(added); ++i) {
        const void* type = CFArrayGetValueAtIndex(added, i);
        // Compares by value, so registering the same type again does not add a second entry.
        if (!CFArrayContainsValue(all, CFRangeMake(0, CFArrayGetCount(all)), type))
            CFArrayAppendValue(all, type);
    }
    if (s.draggedTypes)
        CFRelease(s.draggedTypes);
    s.draggedTypes = all;
}

NSArray* registeredDraggedTypes(NSView* self, SEL)
{
    NSViewState& s = state(self);
    if (!s.draggedTypes)
        return arrayWithObjects({});
    return reinterpret_cast<NSArray*>(const_cast<__CFArray*>(s.draggedTypes));
}

id inputContext(NSView* self, SEL)
{
    NSViewState& s = state(self);
    // Asks the actual class of the object, so a subclass that adopts the protocol gets a context.
    // The one reference from alloc stays in the state until dealloc; other views keep nil and are
    // tested again on each call.
    if (!s.inputContext && class_conformsToProtocol(object_getClass(self), NSTextInputClientProtocol()))
        s.inputContext = NSTextInputContext::alloc()->initWithClient(self);
    return s.inputContext;
}

} // namespace

OBJC_BUILTIN_CLASS(NSView, NSResponder, NSViewState)
{
    // Registers the functions above under their selectors. The short lambdas further down are
    // defaults for subclasses to override, which is why the code above reaches them by message.
    objc::addMethod(cls, sel("init"), &init);
    objc::addMethod(cls, sel("initWithFrame:"), &initWithFrame);
    objc::addMethod(cls, sel("dealloc"), &dealloc);
    objc::addMethod(cls, sel("frame"), &frame);
    objc::addMethod(cls, sel("bounds"), &bounds);
    objc::addMethod(cls, sel("setFrame:"), &setFrame);
    objc::addMethod(cls, sel("setFrameSize:"), &setFrameSize);
    objc::addMethod(cls, sel("setFrameOrigin:"), &setFrameOrigin);
    objc::addMethod(cls, sel("resizeWithOldSuperviewSize:"), &resizeWithOldSuperviewSize);
    objc::addMethod(cls, sel("isFlipped"), [](NSView*, SEL) -> BOOL { return NO; });
    objc::addMethod(cls, sel("isOpaque"), [](NSView*, SEL) -> BOOL { return NO; });
    objc::addMethod(cls, sel("wantsDefaultClipping"), [](NSView*, SEL) -> BOOL { return YES; });
    objc::addMethod(cls, sel("acceptsFirstMouse:"), [](NSView*, SEL, NSEvent*) -> BOOL { return NO; });
    objc::addMethod(cls, sel("autoresizingMask"), [](NSView* self, SEL) -> NSAutoresizingMaskOptions {
        return state(self).autoresizingMask;
    });
    objc::addMethod(cls, sel("setAutoresizingMask:"), [](NSView* self, SEL, NSAutoresizingMaskOptions mask) {
        state(self).autoresizingMask = mask;
    });
    objc::addMethod(cls, sel("isHidden"), [](NSView* self, SEL) -> BOOL { return state(self).hidden; });
    // Only the flag changes and a display pass is asked for. A hidden view keeps its dirty list,
    // so what was marked meanwhile is painted once it is shown.
    objc::addMethod(cls, sel("setHidden:"), [](NSView* self, SEL, BOOL hidden) {
        state(self).hidden = hidden;
        orvo::platform::appkit::displayMayBeNeeded();
    });
    objc::addMethod(cls, sel("superview"), &superview);
    objc::addMethod(cls, sel("subviews"), &subviews);
    objc::addMethod(cls, sel("window"), &window);
    objc::addMethod(cls, sel("addSubview:"), &addSubview);
    objc::addMethod(cls, sel("removeFromSuperview"), &removeFromSuperview);
    objc::addMethod(cls, sel("hitTest:"), &hitTest);
    objc::addMethod(cls, sel("setNeedsDisplay:"), &setNeedsDisplay);
    objc::addMethod(cls, sel("setNeedsDisplayInRect:"), &setNeedsDisplayInRect);
    objc::addMethod(cls, sel("needsDisplay"), &needsDisplay);
    // Passes the request to the window, which paints whatever is dirty in its whole view tree.
    // Without a window nothing happens.
    objc::addMethod(cls, sel("displayIfNeeded"), [](NSView* self, SEL) {
        if (NSWindow* window = state(self).window)
            window->displayIfNeeded();
    });
    objc::addMethod(cls, sel("drawRect:"), [](NSView*, SEL, NSRect) {});
    objc::addMethod(cls, sel("getRectsBeingDrawn:count:"), &getRectsBeingDrawn);
    objc::addMethod(cls, sel("convertPoint:fromView:"), &convertPointFromView);
    objc::addMethod(cls, sel("convertPoint:toView:"), &convertPointToView);
    objc::addMethod(cls, sel("convertRect:toView:"), &convertRectToView);
    objc::addMethod(cls, sel("convertRect:fromView:"), &convertRectFromView);
    objc::addMethod(cls, sel("convertSizeToBacking:"), &convertSizeToBacking);
    objc::addMethod(cls, sel("addTrackingArea:"), &addTrackingArea);
    objc::addMethod(cls, sel("removeTrackingArea:"), &removeTrackingArea);
    objc::addMethod(cls, sel("trackingAreas"), &trackingAreas);
    objc::addMethod(cls, sel("registerForDraggedTypes:"), &registerForDraggedTypes);
    objc::addMethod(cls, sel("registeredDraggedTypes"), &registeredDraggedTypes);
    objc::addMethod(cls, sel("inputContext"), &inputContext);
    addViewDraggingMethods(cls);
    objc::addMethod(cls, sel("viewDidMoveToWindow"), [](NSView*, SEL) {});
    // Offers the key to the subviews in order until one takes it. The loop goes on after that,
    // because each retained copy must still be released.
    objc::addMethod(cls, sel("performKeyEquivalent:"), [](NSView* self, SEL, NSEvent* event) -> BOOL {
        std::vector<NSView*> subviews = state(self).subviews;
        for (NSView* sub : subviews)
            objc_retain(sub);
        BOOL taken = NO;
        for (NSView* sub : subviews) {
            if (!taken)
                taken = sub->performKeyEquivalent(event);
            objc_release(sub);
        }
        return taken;
    });
    objc::addMethod(cls, sel("viewDidChangeBackingProperties"), [](NSView*, SEL) {});
}

namespace orvo::platform::appkit {

std::vector<NSRect> dirtyRects(NSView* view)
{
    return view ? state(view).dirty : std::vector<NSRect>{};
}

// Appends the root and then its subviews, so a view comes before its descendants. Hidden views are
// included, and the pointers are not retained.
void viewTree(NSView* root, std::vector<NSView*>& out)
{
    if (!root)
        return;
    out.push_back(root);
    for (NSView* sub : state(root).subviews)
        viewTree(sub, out);
}

void setViewWindow(NSView* view, NSWindow* window)
{
    NSViewState& s = state(view);
    const bool changed = s.window != window;
    // A view that leaves its window for none must not remain its first responder or press target,
    // so those pointers are dropped before the link is cut.
    if (changed && !window)
        forgetView(view);
    s.window = window;
    if (changed)
        displayMayBeNeeded();
    for (NSView* sub : s.subviews)
        setViewWindow(sub, window);
    // Sent after the subviews have been handled, so an override finds the whole subtree on the new
    // window. Views whose window did not change get no message.
    if (changed)
        msg<void>(view, OBJC_SELECTOR("viewDidMoveToWindow"));
}

// A hidden view answers for its whole subtree, matching displayView, which does not paint there
// either.
bool viewTreeNeedsDisplay(NSView* view)
{
    NSViewState& s = state(view);
    if (s.hidden)
        return false;
    if (!s.dirty.empty())
        return true;
    for (NSView* sub : s.subviews)
        if (viewTreeNeedsDisplay(sub))
            return true;
    return false;
}

namespace {

// Paints one view and then its subviews on top. The rects are what the superview has just
// repainted, in this view's coordinates; the view's own dirty area is added. Painted areas are
// appended to drawn in base coordinates.
void displayView(NSView* view, std::vector<NSRect> rects, CGContextRef context, std::vector<NSRect>& drawn)
{
    NSViewState& s = state(view);
    if (s.hidden)
        return;
    for (const NSRect& r : s.dirty)
        rects.push_back(r);
    // Emptied before drawRect: runs, so an area marked during the drawing is kept for the next
    // pass.
    s.dirty.clear();
    const NSRect bounds = boundsOf(view);
    std::vector<NSRect> parts;
    NSRect area;
    for (const NSRect& r : rects) {
        const NSRect part = intersection(r, bounds);
        if (!isEmpty(part)) {
            parts.push_back(part);
            area = united(area, part);
        }
    }
    // A view with nothing to paint is skipped, but its subviews are still visited below, since
    // they may be dirty themselves.
    if (!parts.empty()) {
        const NSRect inBase = rectToBase(view, bounds);
        const BOOL isFlipped = flipped(view);
        CGContextSaveGState(context);
        // For a flipped view the origin moves to the top edge and y is mirrored. With the bounds
        // at {10,20,100,50} in the base, the view's (0,0) lands on (10,70) and its (0,50) on
        // (10,20).
        if (isFlipped) {
            CGContextTranslateCTM(context, inBase.origin.x, inBase.origin.y + inBase.size.height);
            CGContextScaleCTM(context, 1, -1);
        } else {
            CGContextTranslateCTM(context, inBase.origin.x, inBase.origin.y);
        }
        // Clips to the bounding box of the parts, not to each part. A view that answers NO takes
        // care of its own clipping.
        if (msg<BOOL>(view, OBJC_SELECTOR("wantsDefaultClipping")))
            CGContextClipToRect(context, area);
        // Two states are saved, that of the Core Graphics context and the current
        // NSGraphicsContext. They are restored in the opposite order, so the parent's drawing
        // setup is back before the subviews are painted.
        NSGraphicsContext::saveGraphicsState();
        NSGraphicsContext::setCurrentContext(
            NSGraphicsContext::graphicsContextWithCGContext(context, isFlipped));
        s.beingDrawn = parts;
        // drawRect: is foreign code and may take the view out of its tree, so it is kept alive
        // until its area has been recorded.
        objc_retain(view);
        msg<void>(view, OBJC_SELECTOR("drawRect:"), area);
        state(view).beingDrawn.clear();
        NSGraphicsContext::restoreGraphicsState();
        CGContextRestoreGState(context);
        drawn.push_back(rectToBase(view, area));
        objc_release(view);
    }
    // Read after drawRect:, which may have changed the list, and copied and retained because the
    // subviews' own drawing may change it again.
    std::vector<NSView*> subviews = state(view).subviews;
    for (NSView* sub : subviews)
        objc_retain(sub);
    for (NSView* sub : subviews) {
        std::vector<NSRect> inherited;
        for (const NSRect& part : parts) {
            // The parent has painted over this part, so a subview below it must paint again. The
            // part is carried over through base coordinates, and it is passed on only where it
            // meets the subview.
            const NSRect inSub = rectFromBase(sub, rectToBase(view, part));
            if (!isEmpty(intersection(inSub, boundsOf(sub))))
                inherited.push_back(inSub);
        }
        // Called even when nothing was inherited, so that dirty areas deeper in the tree are
        // found.
        displayView(sub, std::move(inherited), context, drawn);
        objc_release(sub);
    }
}

} // namespace

// The root inherits nothing, so the pass paints what is marked dirty and what lies on top of that.
void displayViewTree(NSView* view, CGContextRef context, std::vector<NSRect>& drawn)
{
    if (view)
        displayView(view, {}, context, drawn);
}

} // namespace orvo::platform::appkit
