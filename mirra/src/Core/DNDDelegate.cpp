/*
 * Answers with whatever the currently installed drag-and-drop delegate returns for the event.
 */
#include "Mirra/DNDDelegate.h"

#include "Mirra/DragDropDelegate.h"

namespace Orvo::Mirra {

DragDropData* DNDDelegate::getInternalDragDropData(const DragEventData& event)
{
    return getDragDropDelegate().getInternalDragDropData(event);
}

} // namespace Orvo::Mirra
