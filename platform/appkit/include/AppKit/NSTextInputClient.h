#pragma once
// Text input: the NSTextInputClient protocol (a view that adopts it is served by an input context),
// and NSTextInputContext, the layer's input method. handleEvent: translates a key-down with the
// current keyboard layout (HIToolbox/TextInputSources.h): a dead key sets the accent as marked
// text (setMarkedText:selectedRange:replacementRange:), the next key inserts the composition
// (insertText:replacementRange:); keys bound to editing commands (arrows, Home, End, Backspace,
// Delete, Return, Tab, Escape, and with Command or Control any key: noop:) go to
// doCommandBySelector:; other keys insert the characters they type. The client is not retained.
// Main thread only.
#include <Foundation/NSRange.h>
#include <objc/NSObject.h>

struct NSEvent;

// The protocol object of "NSTextInputClient".
Protocol* NSTextInputClientProtocol();

struct NSTextInputContext : NSObject {
    static Class objcClass();
    static NSTextInputContext* alloc()
    {
        return msg<NSTextInputContext*>(objcClass(), OBJC_SELECTOR("alloc"));
    }

    NSTextInputContext* initWithClient(id client)
    {
        return msg<NSTextInputContext*>(this, OBJC_SELECTOR("initWithClient:"), client);
    }
    id client() { return msg<id>(this, OBJC_SELECTOR("client")); }
    // YES when the event was taken (it always is for key-downs).
    BOOL handleEvent(NSEvent* event) { return msg<BOOL>(this, OBJC_SELECTOR("handleEvent:"), event); }
    // Forgets a pending composition and tells the client to unmark its text.
    void discardMarkedText() { msg<void>(this, OBJC_SELECTOR("discardMarkedText")); }
};
