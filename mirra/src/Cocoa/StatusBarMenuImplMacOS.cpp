// The status-bar menu's platform object "StatusBarMenuImplMacOS": the status item, its menu (of
// which it is the delegate) and the action of every entry.
#include <AppKit/NSApplication.h>
#include <AppKit/NSStatusBar.h>
#include <Vosk/CFString.h>
#include <Vosk/ClassFactory.h>
#include <objc/message.h>

#include "Cocoa/StatusBarMenuImpl.h"

namespace {

using Orvo::Vosk::OBJC::getIvarPtr;
using Orvo::Vosk::OBJC::setIvarPtr;
namespace DETAIL = Orvo::Mirra::DETAIL;

// What NSImage's setSize: takes (points).
struct ImageSize {
    // Passed by value in the message send, so the two doubles must keep NSSize's layout, width
    // first.
    double width = 0;
    double height = 0;
};

Class implClass();

NSStatusItem* statusItemOf(id self)
{
    return static_cast<NSStatusItem*>(getIvarPtr(self, "mStatusItem"));
}

// A nil argument leaves that part of the status item as it is. A name for which no image is found
// does change it: the icon is then set to nil.
void change(id self, SEL, NSString* imageName, NSString* toolTip)
{
    NSStatusItem* item = statusItemOf(self);
    if (toolTip)
        item->setToolTip(toolTip);
    if (imageName) {
        Class imageClass = objc_getClass("NSImage");
        id image = imageClass
                       ? msg<id>(reinterpret_cast<id>(imageClass), OBJC_SELECTOR("imageNamed:"), imageName)
                       : nil;
        if (image)
            msg<void>(image, OBJC_SELECTOR("setSize:"), ImageSize{16, 16});
        item->setImage(image);
    }
}

id initWithImage(id self, SEL, NSString* imageName, NSString* toolTip)
{
    // The super send names this class rather than the object's own, so the lookup would still
    // start at NSObject if the object were of a subclass.
    self = msgSuper<id>(implClass(), self, OBJC_SELECTOR("init"));
    if (!self)
        return nil;
    NSStatusItem* item = NSStatusBar::systemStatusBar()->statusItemWithLength(NSVariableStatusItemLength);
    // The status bar does not keep the item alive for its creator, so the object holds its own
    // reference until `dealloc`.
    setIvarPtr(self, "mStatusItem", objc_retain(item));
    item->setHighlightMode(YES);
    // Called directly as a function, hence the null selector, which `change` does not use.
    change(self, nullptr, imageName, toolTip);
    NSMenu* menu =
        static_cast<NSMenu*>(objc_autorelease(NSMenu::alloc()->initWithTitle(NSSTR("Orvo Status Menu"))));
    // With automatic enabling on, AppKit would work out each entry's state itself and override the
    // disabled flag set in `addMenuItem`.
    menu->setAutoenablesItems(NO);
    // The menu does not retain its delegate; this object keeps the status item and, through it,
    // the menu.
    menu->setDelegate(self);
    item->setMenu(menu);
    return self;
}

// Builds one entry from its flags and appends it. For example 0x22 is 0x20 + 2: a checked entry
// with an empty submenu, which later calls fill by passing the returned item as `parent`.
NSMenuItem* addMenuItem(id self, SEL, NSString* title, NSInteger commandId, NSUInteger flags,
                        NSMenuItem* parent)
{
    NSMenuItem* item = nil;
    // Tested first, so a separator ignores the title, the command and the other flags.
    if (flags & DETAIL::kStatusItemSeparator) {
        item = NSMenuItem::separatorItem();
    } else {
        item = static_cast<NSMenuItem*>(objc_autorelease(
            NSMenuItem::alloc()->initWithTitle(title, OBJC_SELECTOR("message:"), NSSTR(""))));
        item->setTarget(self);
        item->setTag(commandId);
        item->setEnabled((flags & DETAIL::kStatusItemDisabled) ? NO : YES);
        item->setState((flags & DETAIL::kStatusItemChecked) ? NSControlStateValueOn : NSControlStateValueOff);
        if (flags & DETAIL::kStatusItemSubmenu)
            item->setSubmenu(static_cast<NSMenu*>(objc_autorelease(NSMenu::alloc()->initWithTitle(title))));
    }
    NSMenu* menu = parent ? parent->submenu() : statusItemOf(self)->menu();
    if (menu)
        menu->addItem(item);
    return item;
}

// Removes from the front until nothing is left. Submenus go with their items, so item pointers
// handed out earlier must not be used as parents afterwards.
void clearMenu(id self, SEL)
{
    NSMenu* menu = statusItemOf(self)->menu();
    while (menu && menu->numberOfItems() > 0)
        menu->removeItemAtIndex(0);
}

void message(id, SEL, NSMenuItem* sender)
{
    const int tag = static_cast<int>(sender->tag());
    // Command 0 means no command, so choosing such an entry reports nothing.
    if (tag != 0)
        Orvo_Mirra_StatusBarMenuImpl_CommandCallback(tag);
}

// AppKit calls this on the delegate just before it shows the menu, which gives the callback the
// chance to rebuild the entries. Submenus are created without a delegate and do not trigger it.
void menuNeedsUpdate(id, SEL, NSMenu*)
{
    Orvo_Mirra_StatusBarMenuImpl_AboutToShowCallback();
}

void dealloc(id self, SEL op)
{
    NSStatusItem* item = statusItemOf(self);
    // The member is cleared before the item is torn down, and the item leaves the status bar while
    // still retained. The super call comes last because it frees the object.
    setIvarPtr(self, "mStatusItem", nil);
    if (item) {
        NSStatusBar::systemStatusBar()->removeStatusItem(item);
        objc_release(item);
    }
    msgSuper<void>(implClass(), self, op);
}

struct ImplClass {
    // Must stay declared before `factory`, which is initialised with it.
    Class cls = nullptr;
    Orvo::Vosk::OBJC::ClassFactory factory{cls};

    ImplClass()
    {
        if (!factory.generateUniqueClass("StatusBarMenuImplMacOS", "NSObject"))
            return;
        // The runtime accepts instance variables only until a class is registered, so this has to
        // come before doRegister.
        factory.addMemberVar("mStatusItem", sizeof(id), 3, "@");
        factory.addProtocol("NSMenuDelegate");
        factory.addMethod(sel("init:szTooltip:"), &initWithImage);
        factory.addMethod(sel("change:szTooltip:"), &change);
        factory.addMethod(sel("addMenuItem:nCommandID:uFlags:parentMenu:"), &addMenuItem);
        factory.addMethod(sel("clearMenu"), &clearMenu);
        factory.addMethod(sel("message:"), &message);
        factory.addMethod(sel("menuNeedsUpdate:"), &menuNeedsUpdate);
        factory.addMethod(sel("dealloc"), &dealloc);
        factory.doRegister();
    }
};

Class implClass()
{
    static ImplClass s_class;
    return s_class.cls;
}

// Built during static initialisation, as the other Cocoa classes of the framework, so that the class
// outlives the status-bar menu, which releases its object at exit.
[[maybe_unused]] const Class s_implClassAtStart = implClass();

// A string of the UTF-8 text (autoreleased), or nil for none.
NSString* stringOf(const char* text)
{
    if (!text)
        return nil;
    Orvo::Vosk::CFString string(text);
    // The wrapper drops its reference at return, so the text is retained and autoreleased to
    // outlive it. Callers therefore need a pool in place, as Init, Change and SetMenuItem have.
    return string.get() ? (NSString*)CFAutorelease(CFRetain(string.get())) : nil;
}

} // namespace

void* Orvo_Mirra_StatusBarMenuImpl_Init(const char* imageName, const char* toolTip)
{
    void* pool = objc_autoreleasePoolPush();
    NSApplication::sharedApplication(); // the status bar belongs to the application
    // alloc and init give the caller a reference of its own, so the object survives the pop below;
    // StatusBarMenuImpl_Release gives it up.
    id object = msg<id>(msg<id>(implClass(), OBJC_SELECTOR("alloc")), OBJC_SELECTOR("init:szTooltip:"),
                        stringOf(imageName), stringOf(toolTip));
    objc_autoreleasePoolPop(pool);
    return object;
}

void Orvo_Mirra_StatusBarMenuImpl_Change(void* object, const char* imageName, const char* toolTip)
{
    void* pool = objc_autoreleasePoolPush();
    msg<void>(static_cast<id>(object), OBJC_SELECTOR("change:szTooltip:"), stringOf(imageName),
              stringOf(toolTip));
    objc_autoreleasePoolPop(pool);
}

void* Orvo_Mirra_StatusBarMenuImpl_SetMenuItem(void* object, const char* title, int commandId, unsigned flags,
                                               void* parentItem)
{
    void* pool = objc_autoreleasePoolPush();
    // The casts give the arguments the types `addMenuItem` declares, since a message send does not
    // convert them.
    NSMenuItem* item = msg<NSMenuItem*>(
        static_cast<id>(object), OBJC_SELECTOR("addMenuItem:nCommandID:uFlags:parentMenu:"), stringOf(title),
        NSInteger(commandId), NSUInteger(flags), static_cast<NSMenuItem*>(parentItem));
    objc_autoreleasePoolPop(pool); // the menu holds the item
    return item;
}

void Orvo_Mirra_StatusBarMenuImpl_ClearMenu(void* object)
{
    msg<void>(static_cast<id>(object), OBJC_SELECTOR("clearMenu"));
}

// Dropping the last reference runs `dealloc`, which takes the icon out of the status bar. Null
// does nothing.
void Orvo_Mirra_StatusBarMenuImpl_Release(void* object)
{
    objc_release(static_cast<id>(object));
}
