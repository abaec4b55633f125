// NSButton: a control with a title and an NSButtonCell.
#include <AppKit/NSButton.h>
#include <Foundation/FoundationSupport.h>

#include <objc/builtin.h>

namespace {

struct NSButtonState {
    orvo::platform::foundation::Strong<NSString> title;
};

Class cellClass(Class, SEL)
{
    return NSButtonCell::objcClass();
}

NSString* title(NSButton* self, SEL)
{
    return objc::stateOf<NSButtonState>(self).title;
}
void setTitle(NSButton* self, SEL, NSString* title)
{
    objc::stateOf<NSButtonState>(self).title.adopt(
        title ? (NSString*)CFStringCreateCopy(kCFAllocatorDefault, (CFStringRef)title) : nullptr);
}

} // namespace

OBJC_BUILTIN_CLASS(NSButton, NSControl, NSButtonState)
{
    objc::addClassMethod(cls, sel("cellClass"), &cellClass);
    objc::addMethod(cls, sel("title"), &title);
    objc::addMethod(cls, sel("setTitle:"), &setTitle);
}
