// NSCursor: the standard cursors, image cursors and the cursor shown, through the display back-end.
#include <AppKit/NSCursor.h>
#include <Foundation/FoundationSupport.h>
#include <OrvoPlatform/DisplayBackend.h>

#include <objc/builtin.h>

#include <cmath>
#include <map>
#include <string>

namespace {

using orvo::platform::foundation::Strong;

const char* const kStandardCursors[] = {
    "arrowCursor",    "crosshairCursor",           "openHandCursor",     "closedHandCursor",
    "IBeamCursor",    "operationNotAllowedCursor", "resizeUpDownCursor", "resizeLeftRightCursor",
    "resizeUpCursor", "pointingHandCursor",        "dragCopyCursor",     "dragLinkCursor",
};

struct NSCursorState {
    std::string name = "image"; // a standard cursor's class method, or "image"
    Strong<NSObject> image;
    NSPoint hotSpot;
};

NSCursorState& state(NSCursor* self)
{
    return objc::stateOf<NSCursorState>(self);
}

NSCursor*& current()
{
    static NSCursor* s_current = nullptr; // retained
    return s_current;
}

NSCursor* standardCursor(Class cls, SEL op)
{
    // One immortal cursor per class method, made on first use.
    static std::map<SEL, NSCursor*>* s_cursors = new std::map<SEL, NSCursor*>;
    NSCursor*& cursor = (*s_cursors)[op];
    if (!cursor) {
        cursor = msg<NSCursor*>(msg<id>(cls, OBJC_SELECTOR("alloc")), OBJC_SELECTOR("init"));
        state(cursor).name = sel_getName(op);
    }
    return cursor;
}

NSCursor* initWithImage(NSCursor* self, SEL, id image, NSPoint hotSpot)
{
    self = msg<NSCursor*>(self, OBJC_SELECTOR("init"));
    if (self) {
        state(self).image.set(static_cast<NSObject*>(image));
        state(self).hotSpot = hotSpot;
    }
    return self;
}

id image(NSCursor* self, SEL)
{
    return state(self).image;
}

NSPoint hotSpot(NSCursor* self, SEL)
{
    return state(self).hotSpot;
}

void set(NSCursor* self, SEL)
{
    objc_retain(self);
    objc_release(current());
    current() = self;
    orvo::platform::display::CursorModel model;
    NSCursorState& cursor = state(self);
    model.name = cursor.name;
    model.hotSpot = {cursor.hotSpot.x, cursor.hotSpot.y};
    if (id picture = cursor.image.get())
        if (msg<BOOL>(picture, OBJC_SELECTOR("respondsToSelector:"), OBJC_SELECTOR("size"))) {
            const NSSize size = msg<NSSize>(picture, OBJC_SELECTOR("size"));
            model.width = static_cast<int32_t>(std::lround(size.width));
            model.height = static_cast<int32_t>(std::lround(size.height));
        }
    if (auto* backend = orvo::platform::display::installedDisplayBackend())
        backend->setCursor(model);
}

NSCursor* currentCursor(Class cls, SEL)
{
    return current() ? current() : msg<NSCursor*>(cls, OBJC_SELECTOR("arrowCursor"));
}

} // namespace

OBJC_BUILTIN_CLASS(NSCursor, NSObject, NSCursorState)
{
    for (const char* name : kStandardCursors)
        objc::addClassMethod(cls, sel(name), &standardCursor);
    objc::addClassMethod(cls, sel("currentCursor"), &currentCursor);
    objc::addMethod(cls, sel("initWithImage:hotSpot:"), &initWithImage);
    objc::addMethod(cls, sel("image"), &image);
    objc::addMethod(cls, sel("hotSpot"), &hotSpot);
    objc::addMethod(cls, sel("set"), &set);
}
