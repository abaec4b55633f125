// NSGraphicsContext: a Quartz context and the stack of current contexts.
#include <AppKit/NSGraphicsContext.h>

#include <vector>

#include <objc/builtin.h>

namespace {

// Wraps a retained CGContext and its flipped flag in an object, and keeps one process-wide record
// of which such object is current. Saving pushes the current context, and restoring pops it and
// makes it current again through setCurrent. Saves and restores must pair up in last-in, first-out
// order, and a restore with nothing saved does nothing.
struct NSGraphicsContextState {
    CGContextRef context = nullptr; // retained
    bool flipped = false;
    ~NSGraphicsContextState() { CGContextRelease(context); }
};

struct Stack {
    NSGraphicsContext* current = nullptr;  // retained
    std::vector<NSGraphicsContext*> saved; // retained
};

Stack& stack()
{
    // Allocated once and not deleted, so it stays usable while the process exits.
    static Stack* s_stack = new Stack;
    return *s_stack;
}

void setCurrent(Class, SEL, NSGraphicsContext* context)
{
    // Retain comes before release: setting the context that is already current could otherwise
    // free it in between.
    objc_retain(context);
    objc_release(stack().current);
    stack().current = context;
}

} // namespace

OBJC_BUILTIN_CLASS(NSGraphicsContext, NSObject, NSGraphicsContextState)
{
    objc::addClassMethod(cls, sel("currentContext"),
                         [](Class, SEL) -> NSGraphicsContext* { return stack().current; });
    objc::addClassMethod(cls, sel("setCurrentContext:"), &setCurrent);
    objc::addClassMethod(cls, sel("saveGraphicsState"), [](Class, SEL) {
        // With no current context this pushes nil, so the matching restore brings back "none".
        stack().saved.push_back(static_cast<NSGraphicsContext*>(objc_retain(stack().current)));
    });
    objc::addClassMethod(cls, sel("restoreGraphicsState"), [](Class c, SEL) {
        if (stack().saved.empty())
            return;
        NSGraphicsContext* context = stack().saved.back();
        stack().saved.pop_back();
        setCurrent(c, nullptr, context);
        // setCurrent took its own reference, so the one the saved list held is dropped here.
        objc_release(context);
    });
    objc::addClassMethod(cls, sel("graphicsContextWithCGContext:flipped:"),
                         [](Class c, SEL, CGContextRef context, BOOL flipped) -> NSGraphicsContext* {
                             auto* g = msg<NSGraphicsContext*>(msg<id>(c, OBJC_SELECTOR("alloc")),
                                                               OBJC_SELECTOR("init"));
                             // This reference is balanced by the state's destructor; the caller
                             // keeps its own.
                             objc::stateOf<NSGraphicsContextState>(g).context = CGContextRetain(context);
                             objc::stateOf<NSGraphicsContextState>(g).flipped = flipped;
                             return static_cast<NSGraphicsContext*>(objc_autorelease(g));
                         });
    objc::addMethod(cls, sel("graphicsPort"), [](NSGraphicsContext* self, SEL) -> void* {
        return objc::stateOf<NSGraphicsContextState>(self).context;
    });
    objc::addMethod(cls, sel("CGContext"), [](NSGraphicsContext* self, SEL) -> CGContextRef {
        return objc::stateOf<NSGraphicsContextState>(self).context;
    });
    objc::addMethod(cls, sel("isFlipped"), [](NSGraphicsContext* self, SEL) -> BOOL {
        return objc::stateOf<NSGraphicsContextState>(self).flipped;
    });
}
