// The display back-end in force: the headless one unless the program installed another.
#include <OrvoPlatform/DisplayBackend.h>
#include <OrvoPlatform/HeadlessDisplay.h>

namespace orvo::platform {

namespace {
DisplayBackend* g_pInstalledBackend = nullptr;
} // namespace

DisplayBackend& displayBackend()
{
    return g_pInstalledBackend ? *g_pInstalledBackend : headless::HeadlessDisplay::shared();
}

void setDisplayBackend(DisplayBackend* backend)
{
    g_pInstalledBackend = backend;
}

} // namespace orvo::platform
