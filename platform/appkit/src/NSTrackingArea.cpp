// NSTrackingArea: a rectangle, options and an owner.
#include <AppKit/NSTrackingArea.h>
#include <Foundation/FoundationSupport.h>

#include <objc/builtin.h>

namespace {

// The accessors below hand these values back as stored. The tests against the mouse position, and
// the messages to the owner, are made by track in NSWindow.cpp.
struct NSTrackingAreaState {
    NSRect rect;
    NSTrackingAreaOptions options = 0;
    // A plain pointer, so the area does not keep its owner alive. An owner that goes away first
    // must have the area removed from its view, or track would send mouseExited: and the like to a
    // dead object.
    id owner = nil; // not retained
    orvo::platform::foundation::Strong<NSObject> userInfo;
};

NSTrackingAreaState& state(NSTrackingArea* area)
{
    return objc::stateOf<NSTrackingAreaState>(area);
}

} // namespace

OBJC_BUILTIN_CLASS(NSTrackingArea, NSObject, NSTrackingAreaState)
{
    objc::addMethod(cls, sel("initWithRect:options:owner:userInfo:"),
                    [](NSTrackingArea* self, SEL, NSRect rect, NSTrackingAreaOptions options, id owner,
                       id userInfo) -> NSTrackingArea* {
                        self = msgSuper<NSTrackingArea*>(NSTrackingArea::objcClass(), self,
                                                         OBJC_SELECTOR("init"));
                        // The state is looked up from the pointer that init returned, and not
                        // touched when that is nil.
                        if (self) {
                            state(self).rect = rect;
                            state(self).options = options;
                            state(self).owner = owner;
                            // Unlike the owner, this object is kept alive by the area. The cast
                            // changes the static type only and checks nothing.
                            state(self).userInfo.set(static_cast<NSObject*>(userInfo));
                        }
                        return self;
                    });
    objc::addMethod(cls, sel("rect"), [](NSTrackingArea* self, SEL) -> NSRect { return state(self).rect; });
    objc::addMethod(cls, sel("options"),
                    [](NSTrackingArea* self, SEL) -> NSTrackingAreaOptions { return state(self).options; });
    objc::addMethod(cls, sel("owner"), [](NSTrackingArea* self, SEL) -> id { return state(self).owner; });
    objc::addMethod(cls, sel("userInfo"),
                    [](NSTrackingArea* self, SEL) -> id { return state(self).userInfo.get(); });
}
