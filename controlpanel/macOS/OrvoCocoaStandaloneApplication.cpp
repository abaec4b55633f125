/*
 * Builds an NSApplication subclass with the Objective-C runtime on first use and replaces its
 * event dispatch, leaving all but Command key releases to the superclass.
 */
#include "OrvoCocoaStandaloneApplication.h"

#include <AppKit/NSEvent.h>
#include <AppKit/NSWindow.h>
#include <objc/runtime.h>

namespace {

// Command, or Control where the desktop's shortcuts use it in place of Command.
bool holdsCommand(NSEventModifierFlags flags)
{
    return flags & _NSEventCommandModifierFlags();
}

void sendEvent(NSApplication* self, SEL op, NSEvent* event)
{
    if (event && event->type() == NSEventTypeKeyUp && holdsCommand(event->eventModifierFlags())) {
        if (NSWindow* key = self->keyWindow())
            key->sendEvent(event);
        // With no key window the release is dropped; the superclass does not see it.
        return;
    }
    msgSuper<void>(OrvoCocoaStandaloneApplication::objcClass(), self, op, event);
}

Class registerClass()
{
    Class cls = objc_allocateClassPair(NSApplication::objcClass(), "OrvoCocoaStandaloneApplication", 0);
    objc::addMethod(cls, sel("sendEvent:"), &sendEvent);
    objc::addMethod(
        cls, sel("buttonPressed:"), +[](NSApplication*, SEL, id) {});
    objc_registerClassPair(cls);
    return cls;
}

} // namespace

Class OrvoCocoaStandaloneApplication::objcClass()
{
    // Registers once: the runtime refuses a second class of the same name.
    static const Class s_class = registerClass();
    return s_class;
}
