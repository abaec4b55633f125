#pragma once
// The values of drag and drop: effects a target accepts, the result of a drag this process
// started, the picture shown while dragging, and the kinds of application drag data.
#include <cstdint>

namespace Orvo::Mirra {

class Picture;

struct DragDropSupport {
    // Bit set.
    enum DropEffect : int {
        DropEffectNone = 0,
        DropEffectCopy = 1,
        DropEffectMove = 2,
        DropEffectLink = 4,
    };

    // How a drag started by this process ended.
    enum DropResult : unsigned {
        DropResultOther = 0,
        DropResultCopy = 1,
        DropResultMove = 2,
        DropResultLink = 4,
        DropResultGeneric = 8,
        DropResultNone = 0x40,
        DropResultDelete = 0x80,
    };

    // The picture under the pointer while dragging (not owned) and the point of it that the
    // pointer holds.
    struct DragImage {
        const Picture* picture = nullptr;
        int hotSpotX = 0;
        int hotSpotY = 0;
    };
};

// A kind of application drag data: an id from DragDropManager::registerFormat.
struct DragDropFormat {
    uint32_t id = 0;
};

} // namespace Orvo::Mirra
