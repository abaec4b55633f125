// NSCell and NSButtonCell.
#include <AppKit/NSCell.h>

#include <objc/builtin.h>

#include "NSCellState.h"

namespace {

NSView* controlView(NSCell* self, SEL)
{
    return objc::stateOf<NSCellState>(self).controlView;
}
void setControlView(NSCell* self, SEL, NSView* view)
{
    objc::stateOf<NSCellState>(self).controlView = view;
}

} // namespace

OBJC_BUILTIN_CLASS(NSCell, NSObject, NSCellState)
{
    objc::addMethod(cls, sel("controlView"), &controlView);
    objc::addMethod(cls, sel("setControlView:"), &setControlView);
}

OBJC_BUILTIN_CLASS(NSButtonCell, NSCell, objc::NoState) {}
