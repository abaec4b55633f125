// NSAlert: the alert's model, shown through the display back-end.
#include <AppKit/NSAlert.h>
#include <Foundation/FoundationSupport.h>
#include <OrvoPlatform/DisplayBackend.h>

#include <CoreFoundation/CFArray.h>
#include <objc/builtin.h>

#include <cstdio>
#include <vector>

#include "AppKitRegistration.h"

namespace {

using orvo::foundation::Strong;

struct NSAlertInstance : NSAlert {
    struct State {
        Strong<NSString> messageText;
        Strong<NSString> informativeText;
        NSAlertStyle style = NSWarningAlertStyle;
        std::vector<NSButton*> buttons; // owned
        Strong<NSPanel> window;

        ~State()
        {
            for (NSButton* button : buttons)
                objc_release(button);
        }
    } alert;
};

NSString* copyOf(NSString* text)
{
    return text ? (NSString*)CFStringCreateCopy(kCFAllocatorDefault, (CFStringRef)text) : nullptr;
}

std::string utf8Of(NSString* text)
{
    const char* utf8 = text ? text->UTF8String() : nullptr;
    return utf8 ? utf8 : "";
}

NSAlert* init(NSAlertInstance* self, SEL op)
{
    self = static_cast<NSAlertInstance*>(msgSuper<NSAlert*>(objc_getClass("NSAlert"), self, op));
    if (self)
        self->alert.window.adopt(NSPanel::alloc()->init());
    return self;
}

NSButton* addButtonWithTitle(NSAlertInstance* self, SEL, NSString* title)
{
    auto& buttons = self->alert.buttons;
    NSButton* button = NSButton::alloc()->init();
    button->setTitle(title);
    button->setTag(NSAlertFirstButtonReturn + static_cast<NSInteger>(buttons.size()));
    buttons.push_back(button);
    return button;
}

NSArray* buttons(NSAlertInstance* self, SEL)
{
    auto& buttons = self->alert.buttons;
    std::vector<const void*> values(buttons.begin(), buttons.end());
    CFArrayRef array = CFArrayCreate(kCFAllocatorDefault, values.data(), static_cast<CFIndex>(values.size()),
                                     &kCFTypeArrayCallBacks);
    return (NSArray*)CFAutorelease(array);
}

void setMessageText(NSAlertInstance* self, SEL, NSString* text)
{
    self->alert.messageText.adopt(copyOf(text));
}
NSString* messageText(NSAlertInstance* self, SEL)
{
    return self->alert.messageText;
}
void setInformativeText(NSAlertInstance* self, SEL, NSString* text)
{
    self->alert.informativeText.adopt(copyOf(text));
}
NSString* informativeText(NSAlertInstance* self, SEL)
{
    return self->alert.informativeText;
}
void setAlertStyle(NSAlertInstance* self, SEL, NSAlertStyle style)
{
    self->alert.style = style;
}
NSAlertStyle alertStyle(NSAlertInstance* self, SEL)
{
    return self->alert.style;
}
NSPanel* window(NSAlertInstance* self, SEL)
{
    return self->alert.window;
}

NSModalResponse runModal(NSAlertInstance* self, SEL)
{
    auto& alert = self->alert;
    if (alert.buttons.empty())
        self->addButtonWithTitle(NSSTR("OK"));

    orvo::platform::display::AlertModel model;
    void* pool = objc_autoreleasePoolPush();
    model.style = alert.style;
    model.messageText = utf8Of(alert.messageText);
    model.informativeText = utf8Of(alert.informativeText);
    NSButtonCell* defaultCell = alert.window->defaultButtonCell();
    for (NSButton* button : alert.buttons) {
        if (defaultCell && button->cell() == defaultCell)
            model.defaultButton = model.buttons.size();
        model.buttons.push_back({utf8Of(button->title()), button->tag()});
    }
    objc_autoreleasePoolPop(pool);

    if (auto* backend = orvo::platform::display::installedDisplayBackend())
        return backend->runModalAlert(model);
    // No display: nobody can answer, so the default button is pressed; the message is still seen.
    std::fprintf(stderr, "*** Alert without a display: %s -> %s\n", model.messageText.c_str(),
                 model.buttons[model.defaultButton].title.c_str());
    return model.buttons[model.defaultButton].tag;
}

} // namespace

namespace orvo::appkit {

void registerAlertClass()
{
    Class cls = objc_registerBuiltinClass("NSAlert", objc_getClass("NSObject"), sizeof(NSAlertInstance),
                                          objc::constructMember<&NSAlertInstance::alert>,
                                          objc::destructMember<&NSAlertInstance::alert>);
    objc::addMethod(cls, sel("init"), &init);
    objc::addMethod(cls, sel("addButtonWithTitle:"), &addButtonWithTitle);
    objc::addMethod(cls, sel("buttons"), &buttons);
    objc::addMethod(cls, sel("setMessageText:"), &setMessageText);
    objc::addMethod(cls, sel("messageText"), &messageText);
    objc::addMethod(cls, sel("setInformativeText:"), &setInformativeText);
    objc::addMethod(cls, sel("informativeText"), &informativeText);
    objc::addMethod(cls, sel("setAlertStyle:"), &setAlertStyle);
    objc::addMethod(cls, sel("alertStyle"), &alertStyle);
    objc::addMethod(cls, sel("window"), &window);
    objc::addMethod(cls, sel("runModal"), &runModal);
}

} // namespace orvo::appkit

Class NSAlert::objcClass()
{
    static const Class s_class = (orvo::appkit::ensureRegistered(), objc_getClass("NSAlert"));
    return s_class;
}
