// Drags of this process: the pasteboard, the picture and AppKit's drag from the content view.
#include <Mirra/ClipBoardFormat.h>
#include <Mirra/DragDropManager.h>
#include <Mirra/ExchangeData.h>
#include <Mirra/Picture.h>

#include <AppKit/NSPasteboard.h>

#include "Cocoa/ViewDragDrop.h"

namespace Orvo::Mirra {

namespace {

// 16 x 8 pixels, transparent, framed by opaque white lines without corners.
void makeDefaultDragPicture(Picture& picture)
{
    constexpr int kWidth = 16;
    constexpr int kHeight = 8;
    picture.setSize(kWidth, kHeight, false);
    picture.setAlphaChannel(true);
    uint32_t* pixels = picture.getData();
    std::fill(pixels, pixels + kWidth * kHeight, 0u);
    for (int x = 1; x < kWidth - 1; ++x) {
        pixels[x] = 0xFFFFFFFF;
        pixels[x + (kHeight - 1) * kWidth] = 0xFFFFFFFF;
    }
    for (int y = 1; y < kHeight - 1; ++y) {
        pixels[y * kWidth] = 0xFFFFFFFF;
        pixels[kWidth - 1 + y * kWidth] = 0xFFFFFFFF;
    }
}

} // namespace

void DragDropManager::DoDragWithCallback(EventTarget* receiver, const ClipBoardFormat& format,
                                         unsigned effects, const tOptionalImage& image)
{
    s_pResultReceiver = receiver;
    const auto* internal = dynamic_cast<const InternalClipBoardFormat*>(&format);
    s_pDragSourceWindow = internal ? internal->getSourceWindow() : nullptr;
    const ExchangeData exchange(format, false);
    DoDragWithCallback(exchange, effects, image);
    s_pDragSourceWindow = nullptr;
}

void DragDropManager::DoDragWithCallback(const ExchangeData& exchange, unsigned effects,
                                         const tOptionalImage& image)
{
    const COCOA::DragViewProvider& provider = COCOA::getDragViewProvider();
    COCOA::DragViewData* record = nullptr;
    if (!exchange.getPasteboard() || !provider.getDragViewData || !provider.dragImage ||
        !provider.getDragViewData(record) || !record || !record->view) {
        handleDragFinishedEvent(DragDropSupport::DropResultOther);
        return;
    }

    record->allowedOperations = NSDragOperationNone;
    record->operationCount = 0;
    const struct {
        unsigned effect;
        NSDragOperation operation;
    } kOperations[] = {{DragDropSupport::DropEffectCopy, NSDragOperationCopy},
                       {DragDropSupport::DropEffectMove, NSDragOperationMove},
                       {DragDropSupport::DropEffectLink, NSDragOperationLink}};
    for (const auto& entry : kOperations) {
        if (effects & entry.effect) {
            record->allowedOperations |= entry.operation;
            ++record->operationCount;
        }
    }

    CFStringRef name = nullptr;
    NSPasteboard* pasteboard = nullptr;
    if (PasteboardCopyName(exchange.getPasteboard(), &name) == noErr) {
        pasteboard = NSPasteboard::pasteboardWithName((NSString*)name);
        CFRelease(name);
    }

    Picture defaultPicture;
    const Picture* picture = image && image->picture ? image->picture : nullptr;
    if (!picture) {
        makeDefaultDragPicture(defaultPicture);
        picture = &defaultPicture;
    }
    double x = record->x;
    double y = record->y + picture->getHeight();
    if (image) {
        x -= image->hotSpotX;
        y -= image->hotSpotY;
    }

    s_bIsDragInProgress = true;
    provider.dragImage(*record, *picture, x, y, pasteboard);
    s_bIsDragInProgress = false;
}

} // namespace Orvo::Mirra
