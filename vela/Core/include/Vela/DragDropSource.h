#pragma once
// DragDropSource: the drag-source part of every widget. It watches the widget mouse events that the
// pane offers it before the widget sees them (press, release, click, double click and drag of any
// button, and the leave) and starts a drag when the framework's detection says so.
//
// Nothing is installed by default: canDragStart answers false, so no press becomes a drag and the
// widget receives every mouse event. Main thread only.
#include <functional>

#include <Mirra/DropSource.h>

namespace Orvo::Mirra {
struct MouseEventData;
}

namespace Orvo::Vela {

class Pane;

class DragDropSource : public Mirra::DropSource {
public:
    // Answers of handleDragDropSourceMouse.
    enum eSourceResult : int { kSourceIgnored = 0, kSourcePending = 1, kSourceDragStarted = 2 };

    DragDropSource() = default;
    ~DragDropSource() override = default;

    // m_fnCanDragStart's answer for the point (window coordinates), false when none is installed.
    bool canDragStart(const Vosk::Point& point) const override;

    // 0: not consumed, the widget's onMouse follows; 1: consumed while a drag is pending; 2: a drag
    // has started: the pane's over and down widgets are cleared (and repainted) and
    // m_fnDragStarted runs.
    int handleDragDropSourceMouse(unsigned id, Mirra::MouseEventData* data, Pane* pane);

    std::function<void(Mirra::MouseEventData*)> m_fnDragStarted;
    std::function<bool(const Vosk::Point&)> m_fnCanDragStart;
};

} // namespace Orvo::Vela
