#pragma once
// DNDDelegate: the questions about what a drag carries that the widget library asks.
//
// The answers come from the process-wide drag-and-drop delegate (DragDropDelegate.h). Until a
// windowing delegate is installed the nothing-doing delegate answers: no internal data for any
// drag. Main thread only.
#include <Mirra/DragDropEventData.h>

namespace Orvo::Mirra {

class DNDDelegate {
public:
    // The framework-internal drag data the drag carries, or null.
    static DragDropData* getInternalDragDropData(const DragEventData& event);
};

} // namespace Orvo::Mirra
