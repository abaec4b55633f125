#include "Vela/Lib.h"

#include <Vosk/Region.h>

namespace Orvo::Vela {

ManagerContainer* Lib::s_managerContainer = nullptr;
bool Lib::s_initialized = false;
bool Lib::s_searchSkinDirectory = false;
bool Lib::s_useLegacyAlphaCompositing = false;
bool Lib::s_useFontHinting = false;

} // namespace Orvo::Vela
