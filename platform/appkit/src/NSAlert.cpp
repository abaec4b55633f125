// NSAlert: the alert's model, shown through the display back-end.
#include <AppKit/NSAlert.h>
#include <Foundation/FoundationSupport.h>
#include <OrvoPlatform/DisplayBackend.h>

#include <CoreFoundation/CFArray.h>
#include <objc/builtin.h>

#include <cstdio>
#include <vector>

namespace {

using orvo::platform::foundation::Strong;

struct NSAlertState {
    Strong<NSString> messageText;
    Strong<NSString> informativeText;
    NSAlertStyle style = NSWarningAlertStyle;
    std::vector<NSButton*> buttons; // owned
    Strong<NSPanel> window;

    ~NSAlertState()
    {
        for (NSButton* button : buttons)
            objc_release(button);
    }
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

NSAlert* init(NSAlert* self, SEL op)
{
    self = msgSuper<NSAlert*>(objc_getClass("NSAlert"), self, op);
    if (self)
        objc::stateOf<NSAlertState>(self).window.adopt(NSPanel::alloc()->init());
    return self;
}

NSButton* addButtonWithTitle(NSAlert* self, SEL, NSString* title)
{
    auto& buttons = objc::stateOf<NSAlertState>(self).buttons;
    NSButton* button = NSButton::alloc()->init();
    button->setTitle(title);
    button->setTag(NSAlertFirstButtonReturn + static_cast<NSInteger>(buttons.size()));
    buttons.push_back(button);
    return button;
}

NSArray* buttons(NSAlert* self, SEL)
{
    auto& buttons = objc::stateOf<NSAlertState>(self).buttons;
    std::vector<const void*> values(buttons.begin(), buttons.end());
    CFArrayRef array = CFArrayCreate(kCFAllocatorDefault, values.data(), static_cast<CFIndex>(values.size()),
                                     &kCFTypeArrayCallBacks);
    return (NSArray*)CFAutorelease(array);
}

void setMessageText(NSAlert* self, SEL, NSString* text)
{
    objc::stateOf<NSAlertState>(self).messageText.adopt(copyOf(text));
}
NSString* messageText(NSAlert* self, SEL)
{
    return objc::stateOf<NSAlertState>(self).messageText;
}
void setInformativeText(NSAlert* self, SEL, NSString* text)
{
    objc::stateOf<NSAlertState>(self).informativeText.adopt(copyOf(text));
}
NSString* informativeText(NSAlert* self, SEL)
{
    return objc::stateOf<NSAlertState>(self).informativeText;
}
void setAlertStyle(NSAlert* self, SEL, NSAlertStyle style)
{
    objc::stateOf<NSAlertState>(self).style = style;
}
NSAlertStyle alertStyle(NSAlert* self, SEL)
{
    return objc::stateOf<NSAlertState>(self).style;
}
NSPanel* window(NSAlert* self, SEL)
{
    return objc::stateOf<NSAlertState>(self).window;
}

NSModalResponse runModal(NSAlert* self, SEL)
{
    auto& alert = objc::stateOf<NSAlertState>(self);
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

OBJC_BUILTIN_CLASS(NSAlert, NSObject, NSAlertState)
{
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
