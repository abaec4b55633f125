#include "Mirra/DNDDelegate.h"

namespace Orvo::Mirra {

DragDropData* DNDDelegate::getInternalDragDropData(const DragEventData&)
{
    return nullptr;
}

} // namespace Orvo::Mirra
