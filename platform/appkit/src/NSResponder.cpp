// NSResponder: a place in the class chain, no state of its own yet.
#include <AppKit/NSResponder.h>

#include <objc/builtin.h>

#include "AppKitRegistration.h"

namespace orvo::appkit {

void registerResponderClass()
{
    objc_registerBuiltinClass("NSResponder", objc_getClass("NSObject"), sizeof(objc_object), nullptr,
                              nullptr);
}

} // namespace orvo::appkit

Class NSResponder::objcClass()
{
    static const Class s_class = (orvo::appkit::ensureRegistered(), objc_getClass("NSResponder"));
    return s_class;
}
