#pragma once
// The content view's side of drag and drop: what the drag-and-drop manager needs of the view to
// start a drag of this process, and the entry points of the view's dragging methods.
//
// The windowing unit (the content view and window implementation) installs a DragViewProvider;
// until it does, no drag of this process can start and every internal drag counts as coming from
// the window it is over. Main thread only.
#include <Mirra/DragDropSupport.h>

#include <AppKit/NSDragging.h>
#include <CoreFoundation/CFBase.h>
#include <Vosk/Point.h>

struct NSEvent;
struct NSPasteboard;
struct NSView;
struct NSWindow;

namespace Orvo::Mirra {

class EventTarget;
class Picture;
class WindowBase;

namespace COCOA {

// The record of the last mouse event of any content view (written by the view's mouse handlers),
// and the operations of the drag being started (written by the manager).
struct DragViewData {
    NSView* view = nullptr;
    NSEvent* event = nullptr;
    double x = 0; // view coordinates
    double y = 0;
    NSDragOperation allowedOperations = NSDragOperationNone;
    unsigned operationCount = 0;
};

struct DragViewProvider {
    // The view's record of the last mouse event; false when there is none.
    bool (*getDragViewData)(DragViewData*& out) = nullptr;
    // Sends dragImage:at:offset:event:pasteboard:source:slideBack: to the record's view: the picture
    // as a premultiplied image, the location (x, y), offset NSZeroSize, the record's event, the
    // pasteboard, the view as source, slide-back NO. Returns when AppKit's drag has ended, after
    // the view reported the end to DragDropManager::handleDragFinishedEvent.
    void (*dragImage)(const DragViewData& record, const Picture& image, double x, double y,
                      NSPasteboard* pasteboard) = nullptr;
    // The Cocoa window of the window's implementation; nil without one.
    NSWindow* (*cocoaWindowOf)(const WindowBase* window) = nullptr;
};

void setDragViewProvider(const DragViewProvider& provider);
const DragViewProvider& getDragViewProvider();

// Whether two framework windows are one Cocoa window (windows without one count as the same).
bool isSameCocoaWindow(const WindowBase* a, const WindowBase* b);

// The DropEffect bits of a source's operation mask: copy 1, move 2, link 4.
int dropEffectsOfOperations(NSDragOperation mask);
// The operation of the effect a handler accepted: 1 copy, 2 move, 4 link; any other value none.
NSDragOperation operationOfDropEffect(int effect);
// The result of a drag of this process from the operation AppKit ended it with.
DragDropSupport::DropResult dropResultOfOperation(NSDragOperation operation);

// draggingEntered: and draggingUpdated: (isRequest) or performDragOperation: after the view has
// converted the position and read the modifiers: opens the drag's pasteboard by name, offers the
// request or drop to the manager with the window as window and target, and answers the operation
// to give AppKit (none when the pasteboard cannot be opened or the manager refuses).
NSDragOperation handleViewDragEvent(const WindowBase* window, EventTarget* target,
                                    const Vosk::Point& position, unsigned modifiers,
                                    NSDragOperation sourceMask, CFStringRef pasteboardName, bool isRequest);

} // namespace COCOA
} // namespace Orvo::Mirra
