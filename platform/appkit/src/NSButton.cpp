// NSButton: a control with a title and an NSButtonCell.
#include <AppKit/NSButton.h>

#include <objc/builtin.h>

#include "AppKitRegistration.h"
#include "NSControlInstance.h"

namespace {

struct NSButtonInstance : NSControlInstance {
    struct State {
        orvo::foundation::Strong<NSString> title;
    } button;
};

Class cellClass(Class, SEL)
{
    return objc_getClass("NSButtonCell");
}

NSString* title(NSButtonInstance* self, SEL)
{
    return self->button.title;
}
void setTitle(NSButtonInstance* self, SEL, NSString* title)
{
    self->button.title.adopt(title ? (NSString*)CFStringCreateCopy(kCFAllocatorDefault, (CFStringRef)title)
                                   : nullptr);
}

} // namespace

namespace orvo::appkit {

void registerButtonClass()
{
    Class cls = objc_registerBuiltinClass("NSButton", objc_getClass("NSControl"), sizeof(NSButtonInstance),
                                          objc::constructMember<&NSButtonInstance::button>,
                                          objc::destructMember<&NSButtonInstance::button>);
    objc::addClassMethod(cls, sel("cellClass"), &cellClass);
    objc::addMethod(cls, sel("title"), &title);
    objc::addMethod(cls, sel("setTitle:"), &setTitle);
}

} // namespace orvo::appkit

Class NSButton::objcClass()
{
    static const Class s_class = (orvo::appkit::ensureRegistered(), objc_getClass("NSButton"));
    return s_class;
}
