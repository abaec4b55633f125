// NSTextInputContext, the layer's input method, and the standard key bindings.
#include <AppKit/NSEvent.h>
#include <AppKit/NSTextInputClient.h>
#include <Carbon/Carbon.h>
#include <CoreFoundation/CFData.h>

#include "AppKitInternal.h"
#include <objc/builtin.h>

namespace {

using namespace orvo::platform::appkit;

// Turns key-down events into text or editing commands for a client. Keys with a standard binding,
// and those with Command or Control, go to interpretWithKeyBindings; the rest are translated with
// the current keyboard layout. A dead key is shown as marked text and remembered in deadKeyState,
// so that the next key can combine with it. The state therefore has to survive from one event to
// the next, and is reset when a key takes the binding route or the marked text is discarded.
struct NSTextInputContextState {
    id client = nil;         // not retained
    UInt32 deadKeyState = 0; // a dead key is pending
};

NSTextInputContextState& state(NSTextInputContext* context)
{
    return objc::stateOf<NSTextInputContextState>(context);
}

// Answers 0 for nil or empty text, which matches no key in standardKeyBinding.
unichar firstUnit(NSString* text)
{
    return text && text->length() > 0 ? text->characterAtIndex(0) : 0;
}

// The key-state modifiers of UCKeyTranslate for the event's modifier flags.
UInt32 keyStateOf(NSEventModifierFlags flags)
{
    // Flags add up, so Shift with Option sets both bits. Command and Control are left out because
    // handleEvent doesn't translate keys pressed with them.
    UInt32 state = 0;
    if (flags & NSEventModifierFlagShift)
        state |= kUCKeyModifierShift;
    if (flags & NSEventModifierFlagCapsLock)
        state |= kUCKeyModifierCapsLock;
    if (flags & NSEventModifierFlagOption)
        state |= kUCKeyModifierOption;
    return state;
}

// Translates the key with the current layout and the pending dead key: the text typed, with
// `dead` set when the key is a dead key itself (then the text is empty). False without layout.
bool translate(NSTextInputContextState& s, NSEvent* event, std::u16string& text, bool& dead)
{
    TISInputSourceRef source = TISCopyCurrentKeyboardInputSource();
    if (!source)
        return false;
    auto* data = static_cast<CFDataRef>(TISGetInputSourceProperty(source, kTISPropertyUnicodeKeyLayoutData));
    bool ok = false;
    // The property can be missing for an input source without Unicode layout data; the result is
    // then false, and text and dead stay as the caller set them.
    if (data) {
        UniChar units[8];
        UniCharCount count = 0;
        // Taken before the call, because UCKeyTranslate updates deadKeyState in place.
        const bool pending = s.deadKeyState != 0;
        const OSStatus status =
            UCKeyTranslate(reinterpret_cast<const UCKeyboardLayout*>(CFDataGetBytePtr(data)),
                           event->keyCode(), kUCKeyActionDown, keyStateOf(event->eventModifierFlags()),
                           LMGetKbdType(), 0, &s.deadKeyState, 8, &count, units);
        ok = status == noErr;
        // On failure count isn't used and the text becomes empty.
        text.assign(units, units + (ok ? count : 0));
        // A key is dead only if it starts a sequence: nothing was pending, nothing was typed and a
        // state is now set. A second key that produces no text is therefore not reported as dead.
        dead = ok && !pending && count == 0 && s.deadKeyState != 0;
    }
    // data comes from a Get call and is not owned here, so the source must be held until the
    // translation is done.
    CFRelease(source);
    return ok;
}

// Answers NO only without a client or for something other than a key-down event; otherwise the
// event counts as handled, even if it typed nothing.
BOOL handleEvent(NSTextInputContext* self, SEL, NSEvent* event)
{
    NSTextInputContextState& s = state(self);
    id client = s.client;
    if (!client || !event || event->type() != NSEventTypeKeyDown)
        return NO;
    const NSEventModifierFlags flags = event->eventModifierFlags();
    const bool commandKey = (flags & (NSEventModifierFlagCommand | NSEventModifierFlagControl)) != 0;
    const NSRange none = NSMakeRange(static_cast<NSUInteger>(NSNotFound), 0);
    // Bindings are checked before the layout, so Return or an arrow key becomes a command and
    // never reaches translate.
    if (!commandKey && !standardKeyBinding(event)) {
        std::u16string text;
        bool dead = false;
        // Must be read before translate, which normally clears the state when it completes a
        // sequence.
        const bool wasPending = s.deadKeyState != 0;
        if (translate(s, event, text, dead)) {
            if (dead) {
                // The accent the dead key types alone, shown as marked text.
                UInt32 probe = 0;
                std::u16string accent;
                TISInputSourceRef source = TISCopyCurrentKeyboardInputSource();
                auto* data = static_cast<CFDataRef>(
                    TISGetInputSourceProperty(source, kTISPropertyUnicodeKeyLayoutData));
                UniChar units[4];
                UniCharCount count = 0;
                // Uses a separate state and the no-dead-keys option, so asking for the accent
                // alone leaves s.deadKeyState in place for the next key.
                UCKeyTranslate(reinterpret_cast<const UCKeyboardLayout*>(CFDataGetBytePtr(data)),
                               event->keyCode(), kUCKeyActionDown, keyStateOf(flags), LMGetKbdType(),
                               kUCKeyTranslateNoDeadKeysMask, &probe, 4, &count, units);
                CFRelease(source);
                NSString* marked = NSString::alloc()->initWithCharacters(units, count);
                // The selection is an empty range after the accent: with one unit, location 1 and
                // length 0. An NSNotFound location names no range to replace.
                msg<void>(client, OBJC_SELECTOR("setMarkedText:selectedRange:replacementRange:"),
                          static_cast<id>(marked), NSMakeRange(count, 0), none);
                objc_release(marked);
                return YES;
            }
            // With an acute accent pending, the key E gives é, which is inserted as ordinary text.
            // A pending sequence is finished here even if it yields no text.
            if (wasPending || !text.empty()) {
                NSString* typed = NSString::alloc()->initWithCharacters(
                    reinterpret_cast<const unichar*>(text.data()), text.size());
                msg<void>(client, OBJC_SELECTOR("insertText:replacementRange:"), static_cast<id>(typed),
                          none);
                objc_release(typed);
                return YES;
            }
        }
    }
    // Reached by bound keys, by Command and Control keys, and when translation fails or yields
    // nothing. The pending dead key is forgotten so that it can't combine with a later letter.
    s.deadKeyState = 0;
    interpretWithKeyBindings(static_cast<NSResponder*>(client), event);
    return YES;
}

void discardMarkedText(NSTextInputContext* self, SEL)
{
    NSTextInputContextState& s = state(self);
    // Noted before the reset, since the client is told to unmark only if a dead key was pending.
    const bool pending = s.deadKeyState != 0;
    s.deadKeyState = 0;
    if (pending && s.client &&
        msg<BOOL>(s.client, OBJC_SELECTOR("respondsToSelector:"), OBJC_SELECTOR("unmarkText")))
        msg<void>(s.client, OBJC_SELECTOR("unmarkText"));
}

} // namespace

Protocol* NSTextInputClientProtocol()
{
    static Protocol* s_protocol = objc_registerBuiltinProtocol("NSTextInputClient");
    return s_protocol;
}

OBJC_BUILTIN_CLASS(NSTextInputContext, NSObject, NSTextInputContextState)
{
    // Registers the protocol along with the class; the static in that function makes repeated
    // calls harmless.
    NSTextInputClientProtocol();
    objc::addMethod(
        cls, sel("initWithClient:"), [](NSTextInputContext* self, SEL, id client) -> NSTextInputContext* {
            // The superclass's init may return another object or nil, so the client is stored only
            // in what it returns.
            self =
                msgSuper<NSTextInputContext*>(NSTextInputContext::objcClass(), self, OBJC_SELECTOR("init"));
            if (self)
                state(self).client = client;
            return self;
        });
    objc::addMethod(cls, sel("client"),
                    [](NSTextInputContext* self, SEL) -> id { return state(self).client; });
    objc::addMethod(cls, sel("handleEvent:"), &handleEvent);
    objc::addMethod(cls, sel("discardMarkedText"), &discardMarkedText);
}

namespace orvo::platform::appkit {

// Chooses the command for a key, or null if the key should be treated as text. handleEvent relies
// on null to try the layout, and interpretWithKeyBindings to insert characters.
SEL standardKeyBinding(NSEvent* event)
{
    const NSEventModifierFlags flags = event->eventModifierFlags();
    const bool shift = flags & NSEventModifierFlagShift;
    const bool command = flags & NSEventModifierFlagCommand;
    const bool option = flags & NSEventModifierFlagOption;
    const bool control = flags & NSEventModifierFlagControl;
    const unichar c = firstUnit(event->charactersIgnoringModifiers());
    switch (c) {
    case 0xF700: // up
        // Command with Shift and Up gives moveToBeginningOfDocumentAndModifySelection:. Option is
        // ignored for up and down.
        return command ? sel(shift ? "moveToBeginningOfDocumentAndModifySelection:"
                                   : "moveToBeginningOfDocument:")
                       : sel(shift ? "moveUpAndModifySelection:" : "moveUp:");
    case 0xF701:
        return command ? sel(shift ? "moveToEndOfDocumentAndModifySelection:" : "moveToEndOfDocument:")
                       : sel(shift ? "moveDownAndModifySelection:" : "moveDown:");
    case 0xF702:
        // Command is tested before Option, so with both held Left goes to the end of the line, not
        // by a word.
        if (command)
            return sel(shift ? "moveToLeftEndOfLineAndModifySelection:" : "moveToLeftEndOfLine:");
        if (option)
            return sel(shift ? "moveWordLeftAndModifySelection:" : "moveWordLeft:");
        return sel(shift ? "moveLeftAndModifySelection:" : "moveLeft:");
    case 0xF703:
        if (command)
            return sel(shift ? "moveToRightEndOfLineAndModifySelection:" : "moveToRightEndOfLine:");
        if (option)
            return sel(shift ? "moveWordRightAndModifySelection:" : "moveWordRight:");
        return sel(shift ? "moveRightAndModifySelection:" : "moveRight:");
    case 0xF729: // home
        return sel("scrollToBeginningOfDocument:");
    case 0xF72B: // end
        return sel("scrollToEndOfDocument:");
    case 0xF72C:
        return sel("scrollPageUp:");
    case 0xF72D:
        return sel("scrollPageDown:");
    case 0xF728: // forward delete
        return sel("deleteForward:");
    case 0x7F:
    case 0x08:
        // Only Option matters here: Command with this key still deletes one step backward.
        return sel(option ? "deleteWordBackward:" : "deleteBackward:");
    case 0x0D:
    case 0x03:
        return sel("insertNewline:");
    case 0x09:
        return sel("insertTab:");
    case 0x19:
        return sel("insertBacktab:");
    case 0x1B:
        return sel("cancelOperation:");
    default:
        break;
    }
    // Has to follow the switch, which has already answered for the function keys that have a
    // command. F1, 0xF704, ends here, so its private-use character isn't inserted as text.
    if (c >= 0xF700 && c <= 0xF8FF)
        return sel("noop:"); // other function keys
    // Keeps shortcuts from typing: Command-K matches no case above and would otherwise count as
    // the text k.
    if (command || control)
        return sel("noop:");
    return nullptr;
}

void interpretWithKeyBindings(NSResponder* responder, NSEvent* event)
{
    if (SEL command = standardKeyBinding(event)) {
        responder->doCommandBySelector(command);
        return;
    }
    NSString* text = event->characters();
    if (!text || text->length() == 0)
        return;
    // Clients with the replacement form get it with an NSNotFound range; others get insertText:,
    // whose NSResponder default passes the text along the chain.
    if (msg<BOOL>(responder, OBJC_SELECTOR("respondsToSelector:"),
                  OBJC_SELECTOR("insertText:replacementRange:")))
        msg<void>(responder, OBJC_SELECTOR("insertText:replacementRange:"), static_cast<id>(text),
                  NSMakeRange(static_cast<NSUInteger>(NSNotFound), 0));
    else
        msg<void>(responder, OBJC_SELECTOR("insertText:"), static_cast<id>(text));
}

} // namespace orvo::platform::appkit
