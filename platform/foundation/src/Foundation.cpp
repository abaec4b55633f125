// Foundation's registration: once per process, before ordinary static initialisers.
#include <Foundation/FoundationSupport.h>
#include <objc/builtin.h>

#include "FoundationRegistration.h"

namespace orvo::platform::foundation {

void ensureRegistered()
{
    static const bool s_registered = [] {
        registerStringClasses();
        registerArrayMethods();
        registerTimerMethods();
        registerDelayedPerforming();
        return true;
    }();
    (void)s_registered;
}

} // namespace orvo::platform::foundation

namespace {
OBJC_BUILTIN_INITIALIZER void registerFoundationEarly()
{
    orvo::platform::foundation::ensureRegistered();
}
} // namespace
