// AppKit's registration.
#include <Foundation/FoundationSupport.h>
#include <objc/builtin.h>

#include "AppKitRegistration.h"

namespace orvo::appkit {

void ensureRegistered()
{
    static const bool s_registered = [] {
        foundation::ensureRegistered();
        registerResponderClass();
        registerViewClass();
        registerCellClasses();
        registerControlClass();
        registerButtonClass();
        registerWindowClasses();
        registerApplicationClass();
        registerAlertClass();
        registerEventClass();
        return true;
    }();
    (void)s_registered;
}

} // namespace orvo::appkit

namespace {
OBJC_BUILTIN_INITIALIZER void registerAppKitEarly()
{
    orvo::appkit::ensureRegistered();
}
} // namespace
