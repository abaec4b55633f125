// NSControl: owns its cell (made by init from +cellClass) and keeps a tag.
#include <AppKit/NSControl.h>

#include <objc/builtin.h>

#include "AppKitRegistration.h"
#include "NSControlInstance.h"

namespace {

Class cellClass(Class, SEL)
{
    return Nil;
}

NSControl* init(NSControlInstance* self, SEL op)
{
    self = static_cast<NSControlInstance*>(msgSuper<NSControl*>(objc_getClass("NSControl"), self, op));
    if (!self)
        return nullptr;
    if (Class cls = msg<Class>(object_getClass(self), OBJC_SELECTOR("cellClass"))) {
        auto* cell = msg<NSCell*>(msg<id>(cls, OBJC_SELECTOR("alloc")), OBJC_SELECTOR("init"));
        msg<void>(cell, OBJC_SELECTOR("setControlView:"), static_cast<NSView*>(self));
        self->control.cell.adopt(cell);
    }
    return self;
}

NSCell* cell(NSControlInstance* self, SEL)
{
    return self->control.cell;
}
NSInteger tag(NSControlInstance* self, SEL)
{
    return self->control.tag;
}
void setTag(NSControlInstance* self, SEL, NSInteger tag)
{
    self->control.tag = tag;
}

} // namespace

namespace orvo::appkit {

void registerControlClass()
{
    Class cls = objc_registerBuiltinClass("NSControl", objc_getClass("NSView"), sizeof(NSControlInstance),
                                          objc::constructMember<&NSControlInstance::control>,
                                          objc::destructMember<&NSControlInstance::control>);
    objc::addClassMethod(cls, sel("cellClass"), &cellClass);
    objc::addMethod(cls, sel("init"), &init);
    objc::addMethod(cls, sel("cell"), &cell);
    objc::addMethod(cls, sel("tag"), &tag);
    objc::addMethod(cls, sel("setTag:"), &setTag);
}

} // namespace orvo::appkit

Class NSControl::objcClass()
{
    static const Class s_class = (orvo::appkit::ensureRegistered(), objc_getClass("NSControl"));
    return s_class;
}
