#pragma once
// Dragging: the operations a drag offers and ends with, with the platform's values, and the
// information a drag destination is given.
//
// A view is a drag destination for the pasteboard types it registered (registerForDraggedTypes:);
// while a drag is over its window, the view under the pointer that registered a type of the
// drag's pasteboard is sent draggingEntered:, draggingUpdated: and draggingExited: (answering an
// NSDragOperation), and at the drop prepareForDragOperation:, performDragOperation: and
// concludeDragOperation: (each only when it implements it). The legacy type names stand for the
// uniform types of their data: NSStringPboardType for plain text, NSFilenamesPboardType for file
// URLs; any other registered type takes flavours that conform to it. Main thread only.
#include <Foundation/NSGeometry.h>
#include <objc/NSObject.h>
#include <objc/objc.h>

struct NSPasteboard;

using NSDragOperation = NSUInteger;
enum : NSDragOperation {
    NSDragOperationNone = 0,
    NSDragOperationCopy = 1,
    NSDragOperationLink = 2,
    NSDragOperationGeneric = 4,
    NSDragOperationPrivate = 8,
    NSDragOperationMove = 16,
    NSDragOperationDelete = 32,
};

// What the destination messages receive about the drag under way.
struct NSDraggingInfo : NSObject {
    static Class objcClass();

    // The pointer in the destination window's base coordinates.
    NSPoint draggingLocation() { return msg<NSPoint>(this, OBJC_SELECTOR("draggingLocation")); }
    NSPasteboard* draggingPasteboard()
    {
        return msg<NSPasteboard*>(this, OBJC_SELECTOR("draggingPasteboard"));
    }
    // The operations the drag's source allows.
    NSDragOperation draggingSourceOperationMask()
    {
        return msg<NSDragOperation>(this, OBJC_SELECTOR("draggingSourceOperationMask"));
    }
};
