// NSView: a place in the class chain, no state of its own yet.
#include <AppKit/NSView.h>

#include <objc/builtin.h>

#include "AppKitRegistration.h"

namespace orvo::appkit {

void registerViewClass()
{
    objc_registerBuiltinClass("NSView", objc_getClass("NSResponder"), sizeof(objc_object), nullptr, nullptr);
}

} // namespace orvo::appkit

Class NSView::objcClass()
{
    static const Class s_class = (orvo::appkit::ensureRegistered(), objc_getClass("NSView"));
    return s_class;
}
