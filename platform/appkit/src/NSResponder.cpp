// NSResponder: a place in the class chain, no state of its own yet.
#include <AppKit/NSResponder.h>

#include <objc/builtin.h>

OBJC_BUILTIN_CLASS(NSResponder, NSObject, objc::NoState) {}
