// OrvoCocoaView: the dragging destination and source methods, handed to the drag-and-drop
// manager, and the drag provider through which the manager starts drags from the view of the last
// mouse event.
#include <AppKit/NSDragging.h>
#include <AppKit/NSImage.h>
#include <AppKit/NSPasteboard.h>
#include <AppKit/NSView.h>

#include "Cocoa/CocoaView.h"
#include "Cocoa/CocoaWindowImpl.h"
#include "Cocoa/QuartzStatics.h"
#include "Cocoa/ViewDragDrop.h"
#include "Mirra/DragDropManager.h"
#include "Mirra/InputState.h"

namespace Orvo::Mirra::COCOA {

namespace {

// A request (draggingEntered:, draggingUpdated:) or the drop (performDragOperation:) for the
// view's window, which is both window and target.
NSDragOperation handleDragDropEvent(id self, NSDraggingInfo* info, bool isRequest)
{
    WindowImplBase* impl = View::implOf(self);
    if (!impl || !info)
        return NSDragOperationNone;
    const NSPoint p = static_cast<NSView*>(self)->convertPointFromView(info->draggingLocation(), nil);
    const Vosk::Point position{static_cast<int>(p.x), static_cast<int>(p.y)};
    NSPasteboard* pasteboard = info->draggingPasteboard();
    WindowBase& window = impl->getOwner();
    return handleViewDragEvent(
        &window, &window, position, InputState::getSyncModifierKeys(), info->draggingSourceOperationMask(),
        pasteboard ? reinterpret_cast<CFStringRef>(pasteboard->name()) : nullptr, isRequest);
}

NSDragOperation draggingRequest(id self, SEL, NSDraggingInfo* info)
{
    return handleDragDropEvent(self, info, true);
}

void draggingExited(id self, SEL, NSDraggingInfo*)
{
    if (!View::implOf(self))
        return;
    DragDropLeavedEventData leave;
    DragDropManager::handleDragLeavedEvent(leave);
}

BOOL performDragOperation(id self, SEL, NSDraggingInfo* info)
{
    return handleDragDropEvent(self, info, false) != NSDragOperationNone;
}

NSDragOperation draggingSourceOperationMaskForLocal(id, SEL, BOOL)
{
    return View::s_theDragViewData.allowedOperations;
}

// The end of a drag this process started reaches the manager even when the view's window went
// meanwhile: the manager has to clear the drag's result receiver and observers either way.
void draggedImageEnded(id, SEL, NSImage*, NSPoint, NSDragOperation operation)
{
    DragDropManager::handleDragFinishedEvent(dropResultOfOperation(operation));
}

BOOL ignoreModifierKeysWhileDragging(id, SEL)
{
    return View::s_theDragViewData.operationCount < 2;
}

// --- The manager's drag provider

bool provideDragViewData(DragViewData*& out)
{
    return View::getDragViewData(out);
}

void dragImageFromView(const DragViewData& record, const Picture& picture, double x, double y,
                       NSPasteboard* pasteboard)
{
    NSImage* image = DETAIL::createNSImageFromPicture(picture, true);
    record.view->dragImage(image, NSMakePoint(x, y), NSMakeSize(0, 0), record.event, pasteboard, record.view,
                           NO);
    objc_release(image);
}

NSWindow* cocoaWindowOf(const WindowBase* window)
{
    DETAIL::WindowImpl* impl = window ? window->getImpl() : nullptr;
    if (!impl || !impl->isCocoa())
        return nullptr;
    return static_cast<WindowImplBase*>(impl)->getCocoaWindow();
}

} // namespace

void addViewDragMethods(Vosk::OBJC::ClassFactory& f)
{
    f.addMethod(sel("draggingEntered:"), &draggingRequest);
    f.addMethod(sel("draggingUpdated:"), &draggingRequest);
    f.addMethod(sel("draggingExited:"), &draggingExited);
    f.addMethod(sel("performDragOperation:"), &performDragOperation);
    f.addMethod(sel("draggingSourceOperationMaskForLocal:"), &draggingSourceOperationMaskForLocal);
    f.addMethod(sel("draggedImage:endedAt:operation:"), &draggedImageEnded);
    f.addMethod(sel("ignoreModifierKeysWhileDragging"), &ignoreModifierKeysWhileDragging);

    DragViewProvider provider;
    provider.getDragViewData = &provideDragViewData;
    provider.dragImage = &dragImageFromView;
    provider.cocoaWindowOf = &cocoaWindowOf;
    setDragViewProvider(provider);
}

} // namespace Orvo::Mirra::COCOA
