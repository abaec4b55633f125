// NSEvent: the modifier keys, from the display back-end.
#include <AppKit/NSEvent.h>
#include <OrvoPlatform/DisplayBackend.h>

#include <objc/builtin.h>

#include "AppKitRegistration.h"

namespace {

NSEventModifierFlags modifierFlags(Class, SEL)
{
    auto* backend = orvo::platform::display::installedDisplayBackend();
    return backend ? backend->currentModifierFlags() : 0;
}

} // namespace

namespace orvo::appkit {

void registerEventClass()
{
    Class cls = objc_registerBuiltinClass("NSEvent", objc_getClass("NSObject"), sizeof(objc_object), nullptr,
                                          nullptr);
    objc::addClassMethod(cls, sel("modifierFlags"), &modifierFlags);
}

} // namespace orvo::appkit

Class NSEvent::objcClass()
{
    static const Class s_class = (orvo::appkit::ensureRegistered(), objc_getClass("NSEvent"));
    return s_class;
}
