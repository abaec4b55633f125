// NSEvent: the modifier keys, from the display back-end.
#include <AppKit/NSEvent.h>
#include <OrvoPlatform/DisplayBackend.h>

#include <objc/builtin.h>

namespace {

NSEventModifierFlags modifierFlags(Class, SEL)
{
    auto* backend = orvo::platform::display::installedDisplayBackend();
    return backend ? backend->currentModifierFlags() : 0;
}

} // namespace

OBJC_BUILTIN_CLASS(NSEvent, NSObject, objc::NoState)
{
    objc::addClassMethod(cls, sel("modifierFlags"), &modifierFlags);
}
