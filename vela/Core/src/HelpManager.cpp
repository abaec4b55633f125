/*
 * Takes GUI events and does nothing with them.
 */
#include "Vela/HelpManager.h"

namespace Orvo::Vela {

void HelpManager::onGUIEvent(eGUIEvent) {}

} // namespace Orvo::Vela
