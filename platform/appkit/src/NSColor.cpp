// NSColor: RGB colours with alpha.
#include <AppKit/NSColor.h>

#include <objc/builtin.h>

namespace {

struct NSColorState {
    CGFloat red = 0, green = 0, blue = 0, alpha = 0;
};

NSColor* make(Class cls, CGFloat r, CGFloat g, CGFloat b, CGFloat a)
{
    auto* color = msg<NSColor*>(msg<id>(cls, OBJC_SELECTOR("alloc")), OBJC_SELECTOR("init"));
    objc::stateOf<NSColorState>(color) = NSColorState{r, g, b, a};
    return color;
}

NSColor* named(Class cls, NSColor*& slot, CGFloat r, CGFloat g, CGFloat b, CGFloat a)
{
    if (!slot)
        slot = make(cls, r, g, b, a); // kept for the process
    return slot;
}

} // namespace

OBJC_BUILTIN_CLASS(NSColor, NSObject, NSColorState)
{
    objc::addClassMethod(cls, sel("clearColor"), [](Class c, SEL) -> NSColor* {
        static NSColor* s_color = nullptr;
        return named(c, s_color, 0, 0, 0, 0);
    });
    objc::addClassMethod(cls, sel("blackColor"), [](Class c, SEL) -> NSColor* {
        static NSColor* s_color = nullptr;
        return named(c, s_color, 0, 0, 0, 1);
    });
    objc::addClassMethod(cls, sel("whiteColor"), [](Class c, SEL) -> NSColor* {
        static NSColor* s_color = nullptr;
        return named(c, s_color, 1, 1, 1, 1);
    });
    objc::addClassMethod(cls, sel("windowBackgroundColor"), [](Class c, SEL) -> NSColor* {
        static NSColor* s_color = nullptr;
        return named(c, s_color, 0.925, 0.925, 0.925, 1);
    });
    objc::addClassMethod(cls, sel("colorWithCalibratedRed:green:blue:alpha:"),
                         [](Class c, SEL, CGFloat r, CGFloat g, CGFloat b, CGFloat a) -> NSColor* {
                             return static_cast<NSColor*>(objc_autorelease(make(c, r, g, b, a)));
                         });
    objc::addMethod(cls, sel("redComponent"),
                    [](NSColor* self, SEL) -> CGFloat { return objc::stateOf<NSColorState>(self).red; });
    objc::addMethod(cls, sel("greenComponent"),
                    [](NSColor* self, SEL) -> CGFloat { return objc::stateOf<NSColorState>(self).green; });
    objc::addMethod(cls, sel("blueComponent"),
                    [](NSColor* self, SEL) -> CGFloat { return objc::stateOf<NSColorState>(self).blue; });
    objc::addMethod(cls, sel("alphaComponent"),
                    [](NSColor* self, SEL) -> CGFloat { return objc::stateOf<NSColorState>(self).alpha; });
}
