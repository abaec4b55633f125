// NSScreen: the display back-end's screens.
#include <AppKit/NSApplication.h>
#include <AppKit/NSScreen.h>
#include <AppKit/NSWindow.h>
#include <OrvoPlatform/DisplayBackend.h>

#include "AppKitInternal.h"
#include <objc/builtin.h>

// Presents the display back-end's screens as NSScreen objects, each with a copy of one screen
// model. Every query builds new objects, so a pointer does not identify a screen, and an object
// that is kept doesn't follow later changes. The main screen is found from the key window's
// position, with the first screen as the fallback. Without a back-end the list is empty and the
// first frame is zero.
NSString* const NSApplicationDidChangeScreenParametersNotification =
    NSSTR("NSApplicationDidChangeScreenParametersNotification");

namespace {

struct NSScreenState {
    orvo::platform::display::ScreenModel model;
};

NSRect toRect(const orvo::platform::display::Rect& r)
{
    return NSMakeRect(r.origin.x, r.origin.y, r.size.width, r.size.height);
}

NSArray* screens(Class cls, SEL)
{
    std::vector<id> list;
    if (auto* backend = orvo::platform::display::installedDisplayBackend()) {
        for (const auto& model : backend->screens()) {
            auto* screen = msg<NSScreen*>(msg<id>(cls, OBJC_SELECTOR("alloc")), OBJC_SELECTOR("init"));
            objc::stateOf<NSScreenState>(screen).model = model;
            list.push_back(screen);
        }
    }
    NSArray* array = orvo::platform::appkit::arrayWithObjects(list);
    // Drops the references from alloc, which had to last until the array was made.
    for (id screen : list)
        objc_release(screen);
    return array;
}

} // namespace

OBJC_BUILTIN_CLASS(NSScreen, NSObject, NSScreenState)
{
    objc::addClassMethod(cls, sel("screens"), &screens);
    objc::addClassMethod(cls, sel("mainScreen"), [](Class, SEL) -> NSScreen* {
        if (NSWindow* key = orvo::platform::appkit::keyWindowSlot()) {
            const NSRect f = key->frame();
            // The centre decides for a window that straddles two screens. A frame at (100, 50) of
            // 800 by 600 gives (500, 350).
            const NSPoint centre = NSMakePoint(f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2);
            for (id s : orvo::platform::appkit::objectsOfArray(NSScreen::screens()))
                if (CGRectContainsPoint(static_cast<NSScreen*>(s)->frame(), centre))
                    return static_cast<NSScreen*>(s);
        }
        // Reached without a key window, or when its centre lies on no screen.
        NSArray* all = NSScreen::screens();
        return all->count() ? static_cast<NSScreen*>(all->objectAtIndex(0)) : nullptr;
    });
    objc::addMethod(cls, sel("frame"), [](NSScreen* self, SEL) -> NSRect {
        return toRect(objc::stateOf<NSScreenState>(self).model.frame);
    });
    objc::addMethod(cls, sel("visibleFrame"), [](NSScreen* self, SEL) -> NSRect {
        return toRect(objc::stateOf<NSScreenState>(self).model.visibleFrame);
    });
    objc::addMethod(cls, sel("backingScaleFactor"), [](NSScreen* self, SEL) -> CGFloat {
        return objc::stateOf<NSScreenState>(self).model.backingScaleFactor;
    });
}

namespace orvo::platform::appkit {

NSRect firstScreenFrame()
{
    // Reads the model directly, so no NSScreen objects are made for a single rectangle.
    auto* backend = display::installedDisplayBackend();
    if (!backend)
        return NSRect{};
    const auto list = backend->screens();
    return list.empty() ? NSRect{} : toRect(list.front().frame);
}

} // namespace orvo::platform::appkit
