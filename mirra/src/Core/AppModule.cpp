/*
 * Runs the life of a module and the application it owns. The first module constructed becomes the
 * current one, and AppModuleStartup drives it: create() sets up registry, locale and thread-local
 * storage before init(), whose result is remembered for the teardown. An attached application
 * belongs to the module, which shuts it down and deletes it.
 */
#include "Mirra/AppModule.h"

#include <Mirra/Application.h>
#include <Mirra/ResourceFacade.h>
#include <Vosk/CurrentDSOHandle.h>
#include <Vosk/Lib.h>
#include <Vosk/Registry.h>
#include <Vosk/StringCF.h>
#include <Vosk/TLS.h>

#include <vector>

namespace Orvo::Mirra {

namespace {

AppModule* s_pCurrentModule = nullptr;

constexpr const char* kUnknownVersion = "?.??.???";

} // namespace

AppModule::AppModule()
{
    // A later module does not take over, and its destruction leaves the current one in place.
    if (!s_pCurrentModule)
        s_pCurrentModule = this;
}

AppModule::~AppModule()
{
    // Done while this module can still be the current one, so the application can find itself
    // through getCurrentModule() during its shutdown.
    destroyApplication();
    if (s_pCurrentModule == this)
        s_pCurrentModule = nullptr;
}

AppModule* AppModule::getCurrentModule()
{
    return s_pCurrentModule;
}

std::string AppModule::getLocale(bool fromRegistry) const
{
    return fromRegistry ? getLocaleInRegistry() : std::string();
}

std::string AppModule::getLocaleInRegistry() const
{
    std::vector<std::string> languages;
    if (Vosk::Registry::get("AppleLanguages", languages, Vosk::Registry::eGlobalDomain) <= 0 ||
        languages.empty())
        return std::string();
    // The system lists languages by preference: "de-DE", "en-US" gives "de-DE".
    return languages.front();
}

bool AppModule::create()
{
    const bool registry = initRegistry();
    if (Vosk::getCurrentDSOHandle()) {
        const std::string locale = getLocale(registry);
        Vosk::Lib::initLocale(locale.c_str());
    } else {
        Vosk::Lib::initLocale(nullptr);
    }
    Vosk::TLS::init();
    m_bInitResult = init();
    return m_bInitResult;
}

bool AppModule::attachApplication(IApplication* app)
{
    // A second application is refused and stays with the caller.
    if (m_pApplication)
        return false;
    // Set before init(), so code run from there can already look up the application. It stays set
    // when init() fails, so the module still deletes the application later.
    m_pApplication = app;
    app->setModuleOwner(this);
    if (app->init())
        return true;
    app->deInit(false);
    return false;
}

void AppModule::destroyApplication()
{
    IApplication* app = m_pApplication;
    if (!app)
        return;
    // deInit runs with owner and pointer still in place. Both are cleared before the delete, so a
    // lookup from the destructor finds no application.
    app->deInit(m_bInitResult);
    app->setModuleOwner(nullptr);
    m_pApplication = nullptr;
    delete app;
}

Vosk::FileName AppModule::getModuleFileName() const
{
    static const Vosk::FileName s_file(Vosk::getCurrentBundlePath());
    return s_file;
}

bool AppModule::getVersionInfo(std::string& out)
{
    CFBundleRef bundle = Vosk::getCurrentDSOHandle();
    CFTypeRef value = nullptr;
    if (bundle) {
        // The short version string is preferred and the bundle version is the fallback. A value
        // that is not a string counts as missing.
        value = CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundleShortVersionString"));
        if (!value)
            value = CFBundleGetValueForInfoDictionaryKey(bundle, kCFBundleVersionKey);
    }
    if (!value || CFGetTypeID(value) != CFStringGetTypeID()) {
        out += kUnknownVersion;
        return false;
    }
    out = Vosk::StringCF(static_cast<CFStringRef>(value)).str();
    // Keeps the part before the first comma: "1.2.3, beta" becomes "1.2.3".
    const std::string::size_type comma = out.find(',');
    if (comma != std::string::npos)
        out.erase(comma);
    return true;
}

int* AppTarget::instance()
{
    static int s_value = 0;
    return &s_value;
}

namespace DETAIL {

bool AppModuleStartup::init()
{
    AppModule* module = AppModule::getCurrentModule();
    return module && module->create();
}

void AppModuleStartup::deInit()
{
    AppModule* module = AppModule::getCurrentModule();
    if (!module)
        return;
    // The module shuts down before the resource map is cleared, so its deInit can still use
    // resources.
    module->deInit(module->getInitResult());
    ResourceFacade::clearResourceMap();
}

} // namespace DETAIL
} // namespace Orvo::Mirra
