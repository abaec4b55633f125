#pragma once
// What AppKit's menus share inside the layer: the models they are shown as, the opening and the
// choosing of a menu as the user does them, and the status items. Main thread only.
#include <AppKit/NSMenu.h>
#include <OrvoPlatform/DisplayBackend.h>

namespace orvo::platform::appkit {

// The model of a menu's items as they are now (titles, tags, states, key equivalents, submenus).
display::MenuModel menuModelOf(NSMenu* menu);
// A menu or one of its items changed: the models are pushed to the display back-end before the
// main loop next waits.
void menusChanged();
// Pushes the main menu's and the status item's models now.
void showMenus();
// Pushes the main menu's model now if it changed since it was last pushed: called before a window
// is mapped, so that the window shows the menu (on X11 the strip) with its first frame. The status
// item waits for the main loop as before.
void showChangedMainMenu();

// What the user does: the menu at `path` opens (its delegate hears menuNeedsUpdate: and
// menuWillOpen:, then it is updated and the models are shown), or the item at `path` is chosen.
void openMenu(display::MenuOwner owner, const display::MenuPath& path);
void chooseMenuItem(display::MenuOwner owner, const display::MenuPath& path);
// openMenu or chooseMenuItem for a menu event; false for any other event.
bool handleMenuEvent(const display::DisplayEvent& event);

// The menu of the status item the back-end shows (the latest made that still exists), or nil.
NSMenu* shownStatusItemMenu();
// The status item's model, or false when there is none.
bool statusItemModel(display::StatusItemModel& model);

} // namespace orvo::platform::appkit
