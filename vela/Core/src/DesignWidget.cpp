/*
 * Keeps one shared list of the existing panes, added to on creation and reduced on destruction,
 * without owning them.
 */
#include "Vela/DesignWidget.h"

#include <algorithm>

namespace Orvo::Vela {

std::vector<Pane*> DesignWidget::s_ActivePanes;

void DesignWidget::paneCreated(Pane* pane)
{
    s_ActivePanes.push_back(pane);
}

void DesignWidget::paneDestroyed(Pane* pane)
{
    s_ActivePanes.erase(std::remove(s_ActivePanes.begin(), s_ActivePanes.end(), pane), s_ActivePanes.end());
}

} // namespace Orvo::Vela
