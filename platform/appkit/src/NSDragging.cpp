// Drags: NSDraggingInfo, NSView's dragImage:... (run by the display back-end) and the delivery of
// the back-end's drags over a window to the destination view that registered the drag's types.
#include <AppKit/NSDragging.h>
#include <AppKit/NSImage.h>
#include <AppKit/NSPasteboard.h>
#include <AppKit/NSView.h>
#include <AppKit/NSWindow.h>
#include <ApplicationServices/Pasteboard.h>
#include <CoreFoundation/CFArray.h>
#include <CoreServices/UTType.h>
#include <Foundation/FoundationSupport.h>

#include <vector>

#include "AppKitInternal.h"
#include <objc/builtin.h>

namespace {

using namespace orvo::platform;
using foundation::Strong;

struct NSDraggingInfoState {
    NSPoint location;
    Strong<NSPasteboard> pasteboard;
    NSDragOperation sourceMask = NSDragOperationNone;
};

NSDraggingInfoState& state(NSDraggingInfo* info)
{
    return objc::stateOf<NSDraggingInfoState>(info);
}

// Autoreleased.
NSDraggingInfo* makeInfo(NSPoint location, NSPasteboard* pasteboard, NSDragOperation sourceMask)
{
    auto* info = msg<NSDraggingInfo*>(msg<id>(NSDraggingInfo::objcClass(), OBJC_SELECTOR("alloc")),
                                      OBJC_SELECTOR("init"));
    NSDraggingInfoState& s = state(info);
    s.location = location;
    s.pasteboard.set(pasteboard);
    s.sourceMask = sourceMask;
    return static_cast<NSDraggingInfo*>(objc_autorelease(info));
}

// The flavour types of every item of the board.
std::vector<CFStringRef> flavoursOf(NSPasteboard* pasteboard, std::vector<CFArrayRef>& keep)
{
    std::vector<CFStringRef> flavours;
    PasteboardRef board = nullptr;
    if (!pasteboard || PasteboardCreate((CFStringRef)pasteboard->name(), &board) != noErr)
        return flavours;
    ItemCount count = 0;
    PasteboardGetItemCount(board, &count);
    for (ItemCount i = 1; i <= count; ++i) {
        PasteboardItemID item = nullptr;
        CFArrayRef types = nullptr;
        if (PasteboardGetItemIdentifier(board, static_cast<CFIndex>(i), &item) != noErr ||
            PasteboardCopyItemFlavors(board, item, &types) != noErr)
            continue;
        keep.push_back(types);
        for (CFIndex t = 0; t < CFArrayGetCount(types); ++t)
            flavours.push_back(static_cast<CFStringRef>(CFArrayGetValueAtIndex(types, t)));
    }
    CFRelease(board);
    return flavours;
}

bool flavourMatches(CFStringRef flavour, CFStringRef registered)
{
    if (CFEqual(registered, (CFStringRef)NSStringPboardType))
        return UTTypeConformsTo(flavour, CFSTR("public.plain-text"));
    if (CFEqual(registered, (CFStringRef)NSFilenamesPboardType))
        return UTTypeConformsTo(flavour, kUTTypeFileURL);
    return UTTypeConformsTo(flavour, registered);
}

bool acceptsAny(NSView* view, const std::vector<CFStringRef>& flavours)
{
    const auto types = reinterpret_cast<CFArrayRef>(view->registeredDraggedTypes());
    for (CFIndex i = 0; i < CFArrayGetCount(types); ++i) {
        const auto registered = static_cast<CFStringRef>(CFArrayGetValueAtIndex(types, i));
        for (CFStringRef flavour : flavours)
            if (flavourMatches(flavour, registered))
                return true;
    }
    return false;
}

// The view under the point (window base coordinates), or the nearest of its superviews, that
// registered a type of the board; nil when none did.
NSView* destinationAt(NSWindow* window, NSPoint location, NSPasteboard* pasteboard)
{
    NSView* content = window->contentView();
    NSView* view = content ? content->hitTest(location) : nullptr;
    if (!view)
        return nullptr;
    std::vector<CFArrayRef> keep;
    const std::vector<CFStringRef> flavours = flavoursOf(pasteboard, keep);
    while (view && !acceptsAny(view, flavours))
        view = view->superview();
    for (CFArrayRef types : keep)
        CFRelease(types);
    return view;
}

// The destination view of the drag under way and the operation it took last.
struct Destination {
    Strong<NSView> view;
    NSDragOperation operation = NSDragOperationNone;
};

Destination& destination()
{
    static Destination* s_destination = new Destination;
    return *s_destination;
}

bool implements(id object, const char* selector)
{
    return object && msg<BOOL>(object, OBJC_SELECTOR("respondsToSelector:"), sel_registerName(selector));
}

NSDragOperation askOperation(NSView* view, const char* selector, NSDraggingInfo* info,
                             NSDragOperation otherwise)
{
    if (!implements(view, selector))
        return otherwise;
    return msg<NSDragOperation>(view, sel_registerName(selector), info);
}

bool askYes(NSView* view, const char* selector, NSDraggingInfo* info, bool otherwise)
{
    if (!implements(view, selector))
        return otherwise;
    return msg<BOOL>(view, sel_registerName(selector), info);
}

void tellExited(NSView* view, NSDraggingInfo* info)
{
    if (implements(view, "draggingExited:"))
        msg<void>(view, OBJC_SELECTOR("draggingExited:"), info);
}

// The drag left the destination (or its window went): it is told and forgotten.
void leaveDestination(NSDraggingInfo* info)
{
    Destination& d = destination();
    if (!d.view)
        return;
    objc_retain(d.view.get());
    NSView* view = d.view;
    d.view.set(nullptr);
    d.operation = NSDragOperationNone;
    tellExited(view, info);
    objc_release(view);
}

NSDragOperation moveOver(NSWindow* window, NSDraggingInfo* info, NSPasteboard* pasteboard)
{
    Destination& d = destination();
    NSView* target = destinationAt(window, info->draggingLocation(), pasteboard);
    if (target != d.view.get()) {
        leaveDestination(info);
        if (!target)
            return NSDragOperationNone;
        d.view.set(target);
        d.operation = askOperation(target, "draggingEntered:", info, NSDragOperationNone);
        return d.operation;
    }
    if (target)
        d.operation = askOperation(target, "draggingUpdated:", info, d.operation);
    return target ? d.operation : NSDragOperationNone;
}

// The drop on the destination: the operation performed, none when there was no destination, it
// took no operation or it refused.
NSDragOperation drop(NSDraggingInfo* info)
{
    Destination& d = destination();
    if (!d.view)
        return NSDragOperationNone;
    if (d.operation == NSDragOperationNone) {
        leaveDestination(info);
        return NSDragOperationNone;
    }
    Strong<NSView> view;
    view.set(d.view);
    const NSDragOperation operation = d.operation;
    d.view.set(nullptr);
    d.operation = NSDragOperationNone;
    if (!askYes(view, "prepareForDragOperation:", info, true) ||
        !askYes(view, "performDragOperation:", info, false))
        return NSDragOperationNone;
    if (implements(view, "concludeDragOperation:"))
        msg<void>(view, OBJC_SELECTOR("concludeDragOperation:"), info);
    return operation;
}

void dragImage(NSView* self, SEL, NSImage* image, NSPoint location, NSSize offset, NSEvent*,
               NSPasteboard* pasteboard, id source, BOOL slideBack)
{
    objc_retain(self);
    objc_retain(source);
    display::DragModel model;
    model.window = appkit::peerIdOfWindow(self->window());
    const NSPoint base = self->convertPointToView(location, nil);
    model.location = display::Point{base.x, base.y};
    model.offset = display::Size{offset.width, offset.height};
    if (image) {
        const NSSize size = image->size();
        model.imageWidth = static_cast<int32_t>(size.width);
        model.imageHeight = static_cast<int32_t>(size.height);
    }
    if (NSString* name = pasteboard ? pasteboard->name() : nil)
        model.pasteboard = name->UTF8String();
    if (implements(source, "draggingSourceOperationMaskForLocal:"))
        model.sourceOperationMask =
            msg<NSDragOperation>(source, OBJC_SELECTOR("draggingSourceOperationMaskForLocal:"), YES);
    model.slideBack = slideBack;

    display::DisplayBackend* backend = display::installedDisplayBackend();
    const NSDragOperation operation =
        backend && !model.pasteboard.empty() ? backend->runDrag(model) : NSDragOperationNone;
    if (implements(source, "draggedImage:endedAt:operation:")) {
        NSPoint end = base;
        if (NSWindow* window = self->window())
            end = window->convertRectToScreen(NSMakeRect(base.x, base.y, 0, 0)).origin;
        msg<void>(source, OBJC_SELECTOR("draggedImage:endedAt:operation:"), image, end, operation);
    }
    objc_release(source);
    objc_release(self);
}

} // namespace

OBJC_BUILTIN_CLASS(NSDraggingInfo, NSObject, NSDraggingInfoState)
{
    objc::addMethod(cls, sel("draggingLocation"),
                    [](NSDraggingInfo* self, SEL) { return state(self).location; });
    objc::addMethod(cls, sel("draggingPasteboard"),
                    [](NSDraggingInfo* self, SEL) -> NSPasteboard* { return state(self).pasteboard; });
    objc::addMethod(cls, sel("draggingSourceOperationMask"),
                    [](NSDraggingInfo* self, SEL) { return state(self).sourceMask; });
}

namespace orvo::platform::appkit {

void addViewDraggingMethods(Class cls)
{
    objc::addMethod(cls, sel("dragImage:at:offset:event:pasteboard:source:slideBack:"), &dragImage);
}

void handleDragEvent(NSWindow* window, const display::DragEvent& event)
{
    using Type = display::DragEvent::Type;
    NSPasteboard* pasteboard = nil;
    if (!event.pasteboard.empty()) {
        CFStringRef name =
            CFStringCreateWithCString(nullptr, event.pasteboard.c_str(), kCFStringEncodingUTF8);
        pasteboard = NSPasteboard::pasteboardWithName((NSString*)name);
        CFRelease(name);
    }
    NSDraggingInfo* info =
        makeInfo(NSMakePoint(event.location.x, event.location.y), pasteboard, event.sourceOperationMask);
    NSDragOperation answer = NSDragOperationNone;
    if (!window || event.type == Type::Exited)
        leaveDestination(info);
    else if (event.type == Type::Dropped)
        answer = drop(info);
    else
        answer = moveOver(window, info, pasteboard);
    if (event.reply)
        event.reply(answer);
}

} // namespace orvo::platform::appkit
