// NSCell and NSButtonCell.
#include <AppKit/NSCell.h>

#include <objc/builtin.h>

#include "AppKitRegistration.h"
#include "NSCellInstance.h"

namespace {

NSView* controlView(NSCellInstance* self, SEL)
{
    return self->cell.controlView;
}
void setControlView(NSCellInstance* self, SEL, NSView* view)
{
    self->cell.controlView = view;
}

} // namespace

namespace orvo::appkit {

void registerCellClasses()
{
    Class cell = objc_registerBuiltinClass("NSCell", objc_getClass("NSObject"), sizeof(NSCellInstance),
                                           objc::constructMember<&NSCellInstance::cell>,
                                           objc::destructMember<&NSCellInstance::cell>);
    objc::addMethod(cell, sel("controlView"), &controlView);
    objc::addMethod(cell, sel("setControlView:"), &setControlView);
    objc_registerBuiltinClass("NSButtonCell", cell, sizeof(NSCellInstance), nullptr, nullptr);
}

} // namespace orvo::appkit

Class NSCell::objcClass()
{
    static const Class s_class = (orvo::appkit::ensureRegistered(), objc_getClass("NSCell"));
    return s_class;
}

Class NSButtonCell::objcClass()
{
    static const Class s_class = (orvo::appkit::ensureRegistered(), objc_getClass("NSButtonCell"));
    return s_class;
}
