// NSWindow and NSPanel: so far the default button cell.
#include <AppKit/NSWindow.h>
#include <Foundation/FoundationSupport.h>

#include <objc/builtin.h>

#include "AppKitRegistration.h"

namespace {

struct NSWindowInstance : NSWindow {
    struct State {
        orvo::foundation::Strong<NSButtonCell> defaultButtonCell;
    } window;
};

void setDefaultButtonCell(NSWindowInstance* self, SEL, NSButtonCell* cell)
{
    self->window.defaultButtonCell.set(cell);
}
NSButtonCell* defaultButtonCell(NSWindowInstance* self, SEL)
{
    return self->window.defaultButtonCell;
}

} // namespace

namespace orvo::appkit {

void registerWindowClasses()
{
    Class window = objc_registerBuiltinClass(
        "NSWindow", objc_getClass("NSResponder"), sizeof(NSWindowInstance),
        objc::constructMember<&NSWindowInstance::window>, objc::destructMember<&NSWindowInstance::window>);
    objc::addMethod(window, sel("setDefaultButtonCell:"), &setDefaultButtonCell);
    objc::addMethod(window, sel("defaultButtonCell"), &defaultButtonCell);
    objc_registerBuiltinClass("NSPanel", window, sizeof(NSWindowInstance), nullptr, nullptr);
}

} // namespace orvo::appkit

Class NSWindow::objcClass()
{
    static const Class s_class = (orvo::appkit::ensureRegistered(), objc_getClass("NSWindow"));
    return s_class;
}

Class NSPanel::objcClass()
{
    static const Class s_class = (orvo::appkit::ensureRegistered(), objc_getClass("NSPanel"));
    return s_class;
}
