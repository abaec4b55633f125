#include "ControlPanelAppModule.h"

#include "ControlPanelApp.h"

#include <Mirra/Lib.h>
#include <Vela/Lib.h>
#include <Vela/StyleSheetErrorsLogSource.h>
#include <Vosk/Lib.h>

#include <cstdio>

namespace {
constexpr Orvo::Vosk::FileTypeMacMagic kCreatorCode = 0x4F564350; // 'OVCP'
const char* const kTitle = "Orvo Kessa Control Panel";
} // namespace

ControlPanelAppModule::~ControlPanelAppModule()
{
    deInit(getInitResult());
}

bool ControlPanelAppModule::init()
{
    // Start-up goes on whatever the libraries answer: each works in a reduced form without its
    // resources.
    // The parser's errors of a style sheet (with their file and line) go to standard error, once
    // per process however often the module starts. The layout's notes on the same channel (a size
    // given and also computed) are for whoever writes a skin, and the shipped one has some: they
    // would fill the terminal at every start.
    static const bool s_bErrorsToStandardError = [] {
        Orvo::Vela::StyleSheetErrorsLogSource::m_logSinks.push_back([](const std::string& line) {
            if (line.rfind("Stylesheet error:", 0) == 0)
                std::fprintf(stderr, "%s\n", line.c_str());
        });
        return true;
    }();
    (void)s_bErrorsToStandardError;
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
