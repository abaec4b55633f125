#pragma once
// AppModule: the one application module of a program, a static object derived from this class.
// The first module constructed in the process is the current one. Its create (run by the
// framework's start-up, AppModuleStartup::init, when Cocoa is about to finish launching) reads the
// locale, starts thread-local storage and calls init, which starts the libraries, creates the
// application object and attaches it (attachApplication runs the application's init). At
// termination, after every window was destroyed, AppModuleStartup::deInit calls deInit, which
// destroys the application and stops the libraries. Main thread only.
#include <string>

#include <Vosk/FileName.h>

namespace Orvo::Mirra {

class IApplication;

class AppModule {
public:
    // Becomes the current module when there is none yet.
    AppModule();
    // Destroys an application that is still attached (destroyApplication).
    virtual ~AppModule();

    AppModule(const AppModule&) = delete;
    AppModule& operator=(const AppModule&) = delete;

    virtual bool init() = 0;
    virtual void deInit(bool initResult) = 0;
    // Whether the module keeps a settings store (then the locale is read from the preferences).
    virtual bool initRegistry() const { return false; }
    // getLocaleInRegistry() when `fromRegistry`, else "".
    virtual std::string getLocale(bool fromRegistry) const;

    static AppModule* getCurrentModule();

    // The module's start: initRegistry, the core library's locale, thread-local storage, init.
    // Answers init's result, which it keeps.
    bool create();
    bool getInitResult() const { return m_bInitResult; }

    // False, and `app` left alone, when one is attached already. Otherwise attaches it, makes this
    // its owner and runs its init; when that fails its deInit(false) runs and the answer is false
    // (it stays attached: destroyApplication de-initialises it once more and deletes it).
    bool attachApplication(IApplication* app);
    // With an application attached: its deInit(init result of this module), no owner, deleted.
    void destroyApplication();
    IApplication* getApplication() const { return m_pApplication; }

    // The current bundle's path, made on the first call and kept for the process.
    Vosk::FileName getModuleFileName() const;
    // The first entry of the preference "AppleLanguages" (global domain), or "".
    std::string getLocaleInRegistry() const;
    // The bundle's short version string (else its version), cut before the first comma, in `out`,
    // and true; without either, "?.??.???" appended to `out` and false.
    static bool getVersionInfo(std::string& out);

private:
    bool m_bInitResult = false;
    IApplication* m_pApplication = nullptr;
};

// The process-wide switch of the content view's key-shortcut path: it runs only while the value
// is 1. Nothing in this program changes it from 0.
class AppTarget {
public:
    static int* instance();
};

namespace DETAIL {

// The framework's process-level start and stop, called by the program's Cocoa delegate.
class AppModuleStartup {
public:
    // False without a current module; else its create().
    static bool init();
    // With a current module: its deInit(init result), then the in-memory resource map is cleared.
    static void deInit();
};

} // namespace DETAIL
} // namespace Orvo::Mirra
