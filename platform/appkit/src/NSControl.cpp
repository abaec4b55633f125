// NSControl: owns its cell (made by init from +cellClass) and keeps a tag.
#include <AppKit/NSControl.h>

#include <objc/builtin.h>

#include "NSControlState.h"

namespace {

Class cellClass(Class, SEL)
{
    return Nil;
}

NSControl* init(NSControl* self, SEL op)
{
    self = msgSuper<NSControl*>(objc_getClass("NSControl"), self, op);
    if (!self)
        return nullptr;
    if (Class cls = msg<Class>(object_getClass(self), OBJC_SELECTOR("cellClass"))) {
        auto* cell = msg<NSCell*>(msg<id>(cls, OBJC_SELECTOR("alloc")), OBJC_SELECTOR("init"));
        msg<void>(cell, OBJC_SELECTOR("setControlView:"), static_cast<NSView*>(self));
        objc::stateOf<NSControlState>(self).cell.adopt(cell);
    }
    return self;
}

NSCell* cell(NSControl* self, SEL)
{
    return objc::stateOf<NSControlState>(self).cell;
}
NSInteger tag(NSControl* self, SEL)
{
    return objc::stateOf<NSControlState>(self).tag;
}
void setTag(NSControl* self, SEL, NSInteger tag)
{
    objc::stateOf<NSControlState>(self).tag = tag;
}

} // namespace

OBJC_BUILTIN_CLASS(NSControl, NSView, NSControlState)
{
    objc::addClassMethod(cls, sel("cellClass"), &cellClass);
    objc::addMethod(cls, sel("init"), &init);
    objc::addMethod(cls, sel("cell"), &cell);
    objc::addMethod(cls, sel("tag"), &tag);
    objc::addMethod(cls, sel("setTag:"), &setTag);
}
