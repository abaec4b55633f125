/*
 * Translates between AppKit's dragging terms and the framework's drag-and-drop manager. A dragging
 * event is turned into a request or a drop over the named pasteboard, offered to the manager, and
 * the accepted effect is mapped back to an operation for AppKit. The provider installed by the
 * windowing code is kept in one process-wide record, which isSameCocoaWindow consults.
 */
#include "Cocoa/ViewDragDrop.h"

#include <Mirra/DragDropManager.h>
#include <Mirra/ExchangeData.h>

#include <ApplicationServices/Pasteboard.h>

namespace Orvo::Mirra::COCOA {

namespace {

DragViewProvider g_provider;

} // namespace

void setDragViewProvider(const DragViewProvider& provider)
{
    g_provider = provider;
}

const DragViewProvider& getDragViewProvider()
{
    return g_provider;
}

bool isSameCocoaWindow(const WindowBase* a, const WindowBase* b)
{
    // Without the lookup only the pointers can be compared. With it, two different framework
    // windows match when they share an NSWindow.
    if (!g_provider.cocoaWindowOf)
        return a == b;
    return g_provider.cocoaWindowOf(a) == g_provider.cocoaWindowOf(b);
}

// The two sets of bits differ, so the mask cannot be passed through: copy and move, 1 + 16 = 17,
// become 1 + 2 = 3. Operations other than these three, such as generic, are dropped.
int dropEffectsOfOperations(NSDragOperation mask)
{
    int effects = 0;
    if (mask & NSDragOperationCopy)
        effects |= DragDropSupport::DropEffectCopy;
    if (mask & NSDragOperationMove)
        effects |= DragDropSupport::DropEffectMove;
    if (mask & NSDragOperationLink)
        effects |= DragDropSupport::DropEffectLink;
    return effects;
}

NSDragOperation operationOfDropEffect(int effect)
{
    // Matches the whole value, not its bits, so a combination such as 3 (copy and move) answers
    // none.
    switch (effect) {
    case DragDropSupport::DropEffectCopy:
        return NSDragOperationCopy;
    case DragDropSupport::DropEffectMove:
        return NSDragOperationMove;
    case DragDropSupport::DropEffectLink:
        return NSDragOperationLink;
    default:
        return NSDragOperationNone;
    }
}

DragDropSupport::DropResult dropResultOfOperation(NSDragOperation operation)
{
    switch (operation) {
    case NSDragOperationNone:
        return DragDropSupport::DropResultNone;
    case NSDragOperationCopy:
        return DragDropSupport::DropResultCopy;
    case NSDragOperationLink:
        return DragDropSupport::DropResultLink;
    case NSDragOperationGeneric:
        return DragDropSupport::DropResultGeneric;
    case NSDragOperationMove:
        return DragDropSupport::DropResultMove;
    case NSDragOperationDelete:
        return DragDropSupport::DropResultDelete;
    default:
        return DragDropSupport::DropResultOther;
    }
}

NSDragOperation handleViewDragEvent(const WindowBase* window, EventTarget* target,
                                    const Vosk::Point& position, unsigned modifiers,
                                    NSDragOperation sourceMask, CFStringRef pasteboardName, bool isRequest)
{
    PasteboardRef pasteboard = nullptr;
    if (!pasteboardName || PasteboardCreate(pasteboardName, &pasteboard) != noErr)
        return NSDragOperationNone;
    ExchangeData exchange(pasteboard);
    // Balances PasteboardCreate for both branches; from here on the pasteboard is reached only
    // through `exchange`.
    CFRelease(pasteboard);

    int effect = 0;
    if (isRequest) {
        DragDropRequestEventData request;
        request.position = position;
        request.modifiers = modifiers;
        request.data = &exchange;
        request.allowedEffects = dropEffectsOfOperations(sourceMask);
        if (!DragDropManager::handleDragRequestEvent(window, request, target))
            return NSDragOperationNone;
        effect = request.effect;
    } else {
        // Unlike a request, a drop carries no window, target or allowed effects to the manager.
        DragDropReceiveEventData drop;
        drop.position = position;
        drop.modifiers = modifiers;
        drop.data = &exchange;
        if (!DragDropManager::handleDragReceiveEvent(drop))
            return NSDragOperationNone;
        effect = drop.effect;
    }
    return operationOfDropEffect(effect);
}

} // namespace Orvo::Mirra::COCOA
