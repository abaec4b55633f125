// NSWindow and NSPanel: so far the default button cell.
#include <AppKit/NSWindow.h>
#include <Foundation/FoundationSupport.h>

#include <objc/builtin.h>

namespace {

struct NSWindowState {
    orvo::platform::foundation::Strong<NSButtonCell> defaultButtonCell;
};

void setDefaultButtonCell(NSWindow* self, SEL, NSButtonCell* cell)
{
    objc::stateOf<NSWindowState>(self).defaultButtonCell.set(cell);
}
NSButtonCell* defaultButtonCell(NSWindow* self, SEL)
{
    return objc::stateOf<NSWindowState>(self).defaultButtonCell;
}

} // namespace

OBJC_BUILTIN_CLASS(NSWindow, NSResponder, NSWindowState)
{
    objc::addMethod(cls, sel("setDefaultButtonCell:"), &setDefaultButtonCell);
    objc::addMethod(cls, sel("defaultButtonCell"), &defaultButtonCell);
}

OBJC_BUILTIN_CLASS(NSPanel, NSWindow, objc::NoState) {}
