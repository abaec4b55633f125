#include "ControlPanelAppModule.h"

#include "ControlPanelApp.h"

#include <Mirra/Lib.h>
#include <Vela/Lib.h>
#include <Vosk/Lib.h>

namespace {
constexpr Orvo::Vosk::FileTypeMacMagic kCreatorCode = 0x4F564350; // 'OVCP'
const char* const kTitle = "Orvo Kessa Control Panel";
} // namespace

ControlPanelAppModule::~ControlPanelAppModule() { deInit(getInitResult()); }

bool ControlPanelAppModule::init()
{
    // Start-up goes on whatever the libraries answer: each works in a reduced form without its
    // resources.
    Orvo::Vosk::Lib::init(kCreatorCode, kTitle);
    Orvo::Mirra::Lib::init();
    Orvo::Vela::Lib::init();
    Orvo::Vela::Lib::setSearchSkinDirectory(true);
    m_bLibrariesStarted = true;
    return attachApplication(new ControlPanelApp);
}

void ControlPanelAppModule::deInit(bool)
{
    destroyApplication();
    if (!m_bLibrariesStarted)
        return;
    m_bLibrariesStarted = false;
    Orvo::Vela::Lib::deInit();
    Orvo::Mirra::Lib::deInit();
    Orvo::Vosk::Lib::deInit();
}
