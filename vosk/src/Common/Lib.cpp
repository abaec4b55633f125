#include "Vosk/Lib.h"

#include "Vosk/Application.h"
#include "Vosk/Assertion.h"
#include "Vosk/Authentication.h"
#include "Vosk/CriticalSection.h"
#include "Vosk/DebugTrace.h"
#include "Vosk/DeviceNotification.h"
#include "Vosk/FileTypeManager.h"
#include "Vosk/GetTextLoader.h"
#include "Vosk/Registry.h"
#include "Vosk/SystemInfo.h"
#include "Vosk/TLS.h"
#include "Vosk/VolumeManager.h"

namespace Orvo::Vosk {

bool Lib::s_bInitialized = false;
bool Lib::s_bInitializeDeviceNotifications = true;

namespace {

// The steps that can fail; false at the first that does.
bool startServices()
{
    TLS::init();
    SystemInfo::init();
    if (!CriticalSection::staticInit())
        return false;
    FileTypeManager::init();
    if (Lib::s_bInitializeDeviceNotifications && !DeviceNotification::init())
        return false;
    VolumeManager::init();
    return true;
}

} // namespace

bool Lib::init(FileTypeMacMagic signature, const char* name)
{
    if (s_bInitialized)
        Assertion::DoFail(__FILE__, __LINE__, nullptr);
    Application::setSignature(signature);
    if (name)
        Application::setName(name);

    bool started = false;
    try {
        started = startServices();
    } catch (...) {
        started = false;
    }
    if (!started) {
        deInit();
        return false;
    }
    Authentication::init();
    s_bInitialized = true;
    return true;
}

void Lib::deInit()
{
    Registry::deInit();
    FileTypeManager::deInit();
    VolumeManager::deInit();
    DeviceNotification::deInit();
    Authentication::deInit();
    CriticalSection::staticDeInit();
    SystemInfo::deInit();
    TLS::deInit();
    DebugTrace::clearGroupFilter();
    s_bInitialized = false;
}

void Lib::initLocale(const char* code)
{
    GetTextLoader::initLocale(code);
}

} // namespace Orvo::Vosk
