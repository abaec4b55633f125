// NSView: a place in the class chain, no state of its own yet.
#include <AppKit/NSView.h>

#include <objc/builtin.h>

OBJC_BUILTIN_CLASS(NSView, NSResponder, objc::NoState) {}
