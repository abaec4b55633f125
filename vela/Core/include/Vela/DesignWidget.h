#pragma once
// DesignWidget: the process-wide registry of live panes, in creation order. Main thread only.
#include <vector>

namespace Orvo::Vela {

class Pane;

class DesignWidget {
public:
    static void paneCreated(Pane* pane);
    // Removes every occurrence, keeping the order of the rest.
    static void paneDestroyed(Pane* pane);

    static std::vector<Pane*> s_ActivePanes;
};

} // namespace Orvo::Vela
