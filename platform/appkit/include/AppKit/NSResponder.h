#pragma once
// NSResponder: a link of the responder chain. Every event message's default implementation passes
// the event to nextResponder (not retained); at the end of the chain it is dropped. Key-equivalent
// offers answer NO; acceptsFirstResponder answers NO, becomeFirstResponder and
// resignFirstResponder YES. interpretKeyEvents: hands key-down events to the input context
// (NSTextInputContext) when the responder has one, otherwise the standard key bindings turn each
// into insertText: or doCommandBySelector: on the receiver. doCommandBySelector: performs the
// selector when the receiver responds to it, else passes it on. Main thread only.
#include <objc/NSObject.h>

struct NSArray;
struct NSEvent;

struct NSResponder : NSObject {
    static Class objcClass();

    NSResponder* nextResponder() { return msg<NSResponder*>(this, OBJC_SELECTOR("nextResponder")); }
    void setNextResponder(NSResponder* next) { msg<void>(this, OBJC_SELECTOR("setNextResponder:"), next); }
    BOOL acceptsFirstResponder() { return msg<BOOL>(this, OBJC_SELECTOR("acceptsFirstResponder")); }
    BOOL becomeFirstResponder() { return msg<BOOL>(this, OBJC_SELECTOR("becomeFirstResponder")); }
    BOOL resignFirstResponder() { return msg<BOOL>(this, OBJC_SELECTOR("resignFirstResponder")); }

    void mouseDown(NSEvent* event) { msg<void>(this, OBJC_SELECTOR("mouseDown:"), event); }
    void mouseUp(NSEvent* event) { msg<void>(this, OBJC_SELECTOR("mouseUp:"), event); }
    void mouseMoved(NSEvent* event) { msg<void>(this, OBJC_SELECTOR("mouseMoved:"), event); }
    void mouseDragged(NSEvent* event) { msg<void>(this, OBJC_SELECTOR("mouseDragged:"), event); }
    void scrollWheel(NSEvent* event) { msg<void>(this, OBJC_SELECTOR("scrollWheel:"), event); }
    void keyDown(NSEvent* event) { msg<void>(this, OBJC_SELECTOR("keyDown:"), event); }
    void keyUp(NSEvent* event) { msg<void>(this, OBJC_SELECTOR("keyUp:"), event); }
    void flagsChanged(NSEvent* event) { msg<void>(this, OBJC_SELECTOR("flagsChanged:"), event); }
    BOOL performKeyEquivalent(NSEvent* event)
    {
        return msg<BOOL>(this, OBJC_SELECTOR("performKeyEquivalent:"), event);
    }
    // `events` holds NSEvents of key-downs.
    void interpretKeyEvents(NSArray* events)
    {
        msg<void>(this, OBJC_SELECTOR("interpretKeyEvents:"), events);
    }
    void doCommandBySelector(SEL selector)
    {
        msg<void>(this, OBJC_SELECTOR("doCommandBySelector:"), selector);
    }
};
