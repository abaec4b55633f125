/*
 * Starts and stops the library's global state: init brings up the regions and then the single
 * ManagerContainer, and deInit takes them down in reverse order.
 */
#include "Vela/Lib.h"

#include <Vosk/Assertion.h>
#include <Vosk/Region.h>

#include "Vela/ManagerContainer.h"

namespace Orvo::Vela {

ManagerContainer* Lib::s_managerContainer = nullptr;
bool Lib::s_initialized = false;
bool Lib::s_searchSkinDirectory = false;
bool Lib::s_useLegacyAlphaCompositing = false;
bool Lib::s_useFontHinting = false;

bool Lib::init()
{
    if (s_initialized)
        Vosk::Assertion::DoFail("vela/Core/src/Init_Vela", 27, nullptr);
    Vosk::Region::init();
    // Null on the first call and after deInit, where delete does nothing.
    delete s_managerContainer;
    s_managerContainer = new ManagerContainer();
    s_initialized = true;
    return true;
}

void Lib::deInit()
{
    delete s_managerContainer;
    s_managerContainer = nullptr;
    Vosk::Region::deInit();
    s_initialized = false;
}

} // namespace Orvo::Vela
