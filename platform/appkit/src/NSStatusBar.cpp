// NSStatusBar and NSStatusItem: the items of the status area, shown through the display back-end.
#include <AppKit/NSStatusBar.h>
#include <Foundation/FoundationSupport.h>

#include <CoreFoundation/CFString.h>
#include <objc/builtin.h>

#include <algorithm>
#include <vector>

#include "AppKitMenus.h"

namespace {

using orvo::platform::foundation::Strong;

// Keeps the status items that applications create and turns one of them, the newest still in the
// bar, into a model for display. Creating or removing an item, or changing its menu, image, title
// or tool tip, calls menusChanged. The model is then read through statusItemModel, which builds it
// afresh from the item's state. The bar's list doesn't own its items, so each item takes itself
// out when it is deallocated.
struct NSStatusItemState {
    Strong<NSMenu> menu;
    Strong<NSObject> image;
    Strong<NSString> title;
    Strong<NSString> toolTip;
    bool highlightMode = false;
    double length = NSVariableStatusItemLength;
};

NSStatusItemState& itemState(NSStatusItem* self)
{
    return objc::stateOf<NSStatusItemState>(self);
}

// The items in the bar, oldest first (not retained: an item leaves at its dealloc).
std::vector<NSStatusItem*>& barItems()
{
    // Allocated once and never destroyed, so an item deallocated late, during exit, still finds a
    // valid list.
    static std::vector<NSStatusItem*>* s_items = new std::vector<NSStatusItem*>;
    return *s_items;
}

NSString* copyOf(NSString* text)
{
    return text ? (NSString*)CFStringCreateCopy(kCFAllocatorDefault, (CFStringRef)text) : nullptr;
}

std::string utf8Of(NSString* text)
{
    const char* utf8 = text ? text->UTF8String() : nullptr;
    return utf8 ? utf8 : "";
}

NSStatusBar* systemStatusBar(Class cls, SEL)
{
    // One bar for the whole process; the reference from alloc is kept for good.
    static NSStatusBar* s_bar =
        msg<NSStatusBar*>(msg<id>(cls, OBJC_SELECTOR("alloc")), OBJC_SELECTOR("init"));
    return s_bar;
}

NSStatusItem* statusItemWithLength(NSStatusBar*, SEL, double length)
{
    NSStatusItem* item =
        msg<NSStatusItem*>(msg<id>(NSStatusItem::objcClass(), OBJC_SELECTOR("alloc")), OBJC_SELECTOR("init"));
    // The item's length is set and the item listed before menusChanged, so whoever reads the bar
    // in response sees it complete.
    itemState(item).length = length;
    barItems().push_back(item);
    orvo::platform::appkit::menusChanged();
    // The list holds no reference, so the caller must retain the item; otherwise it leaves the bar
    // when the autorelease pool drains.
    return (NSStatusItem*)objc_autorelease(item);
}

// Does nothing for an item not in the list. An item that was removed and is later deallocated thus
// comes through here twice but announces only one change.
void leaveBar(NSStatusItem* item)
{
    auto& items = barItems();
    auto found = std::find(items.begin(), items.end(), item);
    if (found != items.end()) {
        items.erase(found);
        orvo::platform::appkit::menusChanged();
    }
}

void removeStatusItem(NSStatusBar*, SEL, NSStatusItem* item)
{
    leaveBar(item);
}

void itemDealloc(NSStatusItem* self, SEL op)
{
    // Has to precede the superclass's dealloc, or the list would keep a pointer to a freed item.
    leaveBar(self);
    msgSuper<void>(NSStatusItem::objcClass(), self, op);
}

NSMenu* menu(NSStatusItem* self, SEL)
{
    return itemState(self).menu;
}
void setMenu(NSStatusItem* self, SEL, NSMenu* menu)
{
    itemState(self).menu.set(menu);
    orvo::platform::appkit::menusChanged();
}
id image(NSStatusItem* self, SEL)
{
    return itemState(self).image;
}
void setImage(NSStatusItem* self, SEL, id image)
{
    itemState(self).image.set(static_cast<NSObject*>(image));
    orvo::platform::appkit::menusChanged();
}
NSString* title(NSStatusItem* self, SEL)
{
    return itemState(self).title;
}
void setTitle(NSStatusItem* self, SEL, NSString* title)
{
    // The copy is made before the old title is replaced, so passing the item's own title back in
    // works; adopt takes over the copy's reference.
    itemState(self).title.adopt(copyOf(title));
    orvo::platform::appkit::menusChanged();
}
NSString* toolTip(NSStatusItem* self, SEL)
{
    return itemState(self).toolTip;
}
void setToolTip(NSStatusItem* self, SEL, NSString* toolTip)
{
    itemState(self).toolTip.adopt(copyOf(toolTip));
    orvo::platform::appkit::menusChanged();
}
BOOL highlightMode(NSStatusItem* self, SEL)
{
    return itemState(self).highlightMode ? YES : NO;
}
void setHighlightMode(NSStatusItem* self, SEL, BOOL on)
{
    // No menusChanged here, as statusItemModel doesn't carry the highlight mode.
    itemState(self).highlightMode = on;
}
double length(NSStatusItem* self, SEL)
{
    return itemState(self).length;
}

NSStatusItem* shownItem()
{
    // With A added and then B, B is shown; once B leaves, A is shown again.
    return barItems().empty() ? nil : barItems().back();
}

} // namespace

namespace orvo::platform::appkit {

NSMenu* shownStatusItemMenu()
{
    NSStatusItem* item = shownItem();
    return item ? itemState(item).menu.get() : nil;
}

bool statusItemModel(display::StatusItemModel& model)
{
    NSStatusItem* item = shownItem();
    // The model is left untouched when the bar is empty, so callers must check the result.
    if (!item)
        return false;
    NSStatusItemState& state = itemState(item);
    model.title = utf8Of(state.title);
    model.toolTip = utf8Of(state.toolTip);
    // Cleared first so that a reused model doesn't keep an earlier image name when this item has
    // no image or its image has no name method.
    model.image.clear();
    if (id image = state.image.get())
        if (msg<BOOL>(image, OBJC_SELECTOR("respondsToSelector:"), OBJC_SELECTOR("name")))
            model.image = utf8Of(msg<NSString*>(image, OBJC_SELECTOR("name")));
    model.menu = menuModelOf(state.menu);
    return true;
}

} // namespace orvo::platform::appkit

OBJC_BUILTIN_CLASS(NSStatusBar, NSObject, objc::NoState)
{
    objc::addClassMethod(cls, sel("systemStatusBar"), &systemStatusBar);
    objc::addMethod(cls, sel("statusItemWithLength:"), &statusItemWithLength);
    objc::addMethod(cls, sel("removeStatusItem:"), &removeStatusItem);
}

OBJC_BUILTIN_CLASS(NSStatusItem, NSObject, NSStatusItemState)
{
    objc::addMethod(cls, sel("dealloc"), &itemDealloc);
    objc::addMethod(cls, sel("menu"), &menu);
    objc::addMethod(cls, sel("setMenu:"), &setMenu);
    objc::addMethod(cls, sel("image"), &image);
    objc::addMethod(cls, sel("setImage:"), &setImage);
    objc::addMethod(cls, sel("title"), &title);
    objc::addMethod(cls, sel("setTitle:"), &setTitle);
    objc::addMethod(cls, sel("toolTip"), &toolTip);
    objc::addMethod(cls, sel("setToolTip:"), &setToolTip);
    objc::addMethod(cls, sel("highlightMode"), &highlightMode);
    objc::addMethod(cls, sel("setHighlightMode:"), &setHighlightMode);
    objc::addMethod(cls, sel("length"), &length);
}
