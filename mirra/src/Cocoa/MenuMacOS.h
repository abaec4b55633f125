#pragma once
// The framework's Cocoa menus: "ComOrvoCocoaMenu" (an NSMenu with an event target, its own
// delegate) and "ComOrvoCocoaMenuItem" (an NSMenuItem that is its own target). Main thread only.
#include <objc/objc.h>

namespace Orvo::Mirra {

class EventTarget;

namespace COCOA {

class Menu {
public:
    // A new menu (owned by the caller) that sends its events to `target` (null: up to its
    // supermenu).
    static id create(EventTarget* target);
};

class MenuItem {
public:
    // A new item (owned by the caller) whose clicks and validation go through its menu's chain.
    static id create();
};

} // namespace COCOA
} // namespace Orvo::Mirra
