// The menus' process-wide state.
#include "Mirra/Menu.h"

namespace Orvo::Mirra {

std::map<unsigned, int> HMenu::s_mapCommandShortcuts;
bool HMenu::s_bInit = false;

} // namespace Orvo::Mirra
