#pragma once
// ControlPanelAppModule: the control panel's application module. init starts the core, framework
// and widget libraries and attaches a new ControlPanelApp; deInit destroys the application and
// stops the libraries in reverse. deInit is harmless when it runs again (after a failed start the
// framework may call it once more). The program holds one instance, made during static
// initialisation. Main thread only.
#include <Mirra/AppModule.h>

class ControlPanelAppModule : public Orvo::Mirra::AppModule {
public:
    ControlPanelAppModule() = default;
    ~ControlPanelAppModule() override;
    bool init() override;
    void deInit(bool bInitResult) override;

private:
    bool m_bLibrariesStarted = false;
};
