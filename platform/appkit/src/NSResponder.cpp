// NSResponder: the responder chain's default behaviour.
#include <AppKit/NSEvent.h>
#include <AppKit/NSResponder.h>
#include <AppKit/NSTextInputClient.h>
#include <AppKit/NSView.h>

#include "AppKitInternal.h"
#include <objc/builtin.h>

namespace {

// Links each responder to a next one and gives it defaults that hand on what it doesn't handle.
// Events travel along the links under their own selector and are dropped at the end of the chain;
// a command stops at the first responder that implements it. Key events passed to
// interpretKeyEvents go to the input context if there is one, else to the key bindings, which come
// back as a command or as text to insert.
struct NSResponderState {
    NSResponder* next = nullptr; // not retained
};

NSResponder* nextResponder(NSResponder* self, SEL)
{
    return objc::stateOf<NSResponderState>(self).next;
}
void setNextResponder(NSResponder* self, SEL, NSResponder* next)
{
    objc::stateOf<NSResponderState>(self).next = next;
}

// An event message that the chain passes on.
void passOn(NSResponder* self, SEL op, NSEvent* event)
{
    // op is the selector that was received, so this one function can serve many event names.
    if (NSResponder* next = objc::stateOf<NSResponderState>(self).next)
        msg<void>(next, op, event);
}

void doCommandBySelector(NSResponder* self, SEL, SEL command)
{
    // The command runs with a nil argument. If self lacks it, say moveUp:, the next responder is
    // asked in turn, and without a next responder the command is dropped.
    if (msg<BOOL>(self, OBJC_SELECTOR("respondsToSelector:"), command)) {
        msg<id>(self, OBJC_SELECTOR("performSelector:withObject:"), command, id(nil));
        return;
    }
    if (NSResponder* next = objc::stateOf<NSResponderState>(self).next)
        msg<void>(next, OBJC_SELECTOR("doCommandBySelector:"), command);
}

void insertText(NSResponder* self, SEL op, id text)
{
    if (NSResponder* next = objc::stateOf<NSResponderState>(self).next)
        msg<void>(next, op, text);
}

void interpretKeyEvents(NSResponder* self, SEL, NSArray* events)
{
    const NSUInteger count = msg<NSUInteger>(events, OBJC_SELECTOR("count"));
    for (NSUInteger i = 0; i < count; ++i) {
        auto* event = msg<NSEvent*>(events, OBJC_SELECTOR("objectAtIndex:"), i);
        // NSResponder registers no inputContext of its own, so this check keeps plain responders
        // from being sent a selector they lack.
        id context = msg<BOOL>(self, OBJC_SELECTOR("respondsToSelector:"), OBJC_SELECTOR("inputContext"))
                         ? msg<id>(self, OBJC_SELECTOR("inputContext"))
                         : nil;
        if (context)
            msg<BOOL>(context, OBJC_SELECTOR("handleEvent:"), event);
        else
            orvo::platform::appkit::interpretWithKeyBindings(self, event);
    }
}

} // namespace

OBJC_BUILTIN_CLASS(NSResponder, NSObject, NSResponderState)
{
    objc::addMethod(cls, sel("nextResponder"), &nextResponder);
    objc::addMethod(cls, sel("setNextResponder:"), &setNextResponder);
    objc::addMethod(cls, sel("acceptsFirstResponder"), [](NSResponder*, SEL) -> BOOL { return NO; });
    objc::addMethod(cls, sel("becomeFirstResponder"), [](NSResponder*, SEL) -> BOOL { return YES; });
    objc::addMethod(cls, sel("resignFirstResponder"), [](NSResponder*, SEL) -> BOOL { return YES; });
    objc::addMethod(cls, sel("performKeyEquivalent:"),
                    [](NSResponder*, SEL, NSEvent*) -> BOOL { return NO; });
    // A name added here must take one event and return nothing, to match passOn.
    for (const char* name :
         {"mouseDown:", "rightMouseDown:", "otherMouseDown:", "mouseUp:", "rightMouseUp:", "otherMouseUp:",
          "mouseMoved:", "mouseDragged:", "rightMouseDragged:", "otherMouseDragged:", "mouseEntered:",
          "mouseExited:", "scrollWheel:", "keyDown:", "keyUp:", "flagsChanged:", "cursorUpdate:"})
        objc::addMethod(cls, sel(name), &passOn);
    objc::addMethod(cls, sel("interpretKeyEvents:"), &interpretKeyEvents);
    objc::addMethod(cls, sel("doCommandBySelector:"), &doCommandBySelector);
    objc::addMethod(cls, sel("insertText:"), &insertText);
    // standardKeyBinding answers noop: for keys that should neither type nor act. Since
    // NSResponder implements it, doCommandBySelector performs it at once and doesn't walk the
    // chain.
    objc::addMethod(cls, sel("noop:"), [](NSResponder*, SEL, id) {});
}
