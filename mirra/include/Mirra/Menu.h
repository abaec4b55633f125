#pragma once
// Menu handles: HMenu wraps one Cocoa menu of the framework ("ComOrvoCocoaMenu"), HMenuBar the
// main menu with the standard application menu, HPopupMenu a menu used as a submenu. Destroying a
// handle leaves the Cocoa menu alone.
//
// A chosen item sends kEventCommand {its command id} to the event target of its menu, or, when
// the menu has none, up the chain of supermenus to the first that has one (the main menu's is the
// application). Before a menu is shown and before its key equivalents are matched, each item with
// a command id is validated: kEventCommandUpdate {id, this menu} goes up the same chain; when it
// is handled the item's enabled state is what the handler left (it may call checkItem), when not
// the item is enabled. A menu about to open sends kEventMenuWillOpen {-1, the menu}.
//
// Titles are UTF-8 with '&' mnemonic marks, which are dropped ("&&" gives one '&'). The command ids
// kCommandAbout and kCommandQuit are items of the application menu (inserting them elsewhere only
// records the Command-Q shortcut); kCommandPreferences is placed there too. Every accelerator
// inserted is recorded in the process-wide shortcut map, which the application copies into its
// accelerator table (Application::setMenu). Main thread only.
#include <map>

#include <Vosk/CharSequence.h>

#include <objc/objc.h>

namespace Orvo::Mirra {

class EventTarget;

// The command ids the framework reserves: four characters packed big-endian.
enum eStdCommand : int {
    kCommandAbout = 0x61626F75,       // 'abou'
    kCommandQuit = 0x71756974,        // 'quit'
    kCommandPreferences = 0x70726566, // 'pref'
};

// Flags of a menu item.
enum eMenuItemFlags : unsigned {
    kMenuItemDisabled = 1,
    kMenuItemChecked = 2,
};

class HPopupMenu;

class HMenu {
public:
    HMenu() = default;
    explicit HMenu(id menu) : m_menu(menu) {}
    virtual ~HMenu() = default;

    // Each insert takes a position (negative: the end; otherwise at most the item count) and
    // answers the position used. An accelerator of 0 gives no shortcut.
    int insertCommandAt(int pos, const Vosk::CharSequence& title, int commandId, unsigned flags,
                        unsigned accelerator);
    // An empty popup is not inserted: -1.
    int insertSubMenuAt(int pos, const Vosk::CharSequence& title, const HPopupMenu& popup);
    int insertSeparatorAt(int pos);

    // The item with that command id gets its check mark set or cleared; none, nothing.
    void checkItemId(int commandId, bool on);
    // The enabled state of the item with that command id; false when there is none.
    bool getItemEnabledId(int commandId) const;

    // The Cocoa menu (an NSMenu), or nil.
    id getNSMenu() const { return m_menu; }

    // Every accelerator ever inserted, to its command id.
    static std::map<unsigned, int> s_mapCommandShortcuts;
    // Set by the framework start (Lib::init), cleared by its stop.
    static bool s_bInit;

protected:
    id m_menu = nil;
};

class HMenuBar : public HMenu {
public:
    // Builds the main menu, aimed at the current application, with the application menu first.
    void create();
    // The application menu (About, Services, Hide, Hide Others, Show All, Quit), built once per
    // process.
    static HMenu getApplicationMenu();
};

class HPopupMenu : public HMenu {
public:
    // A new menu without event target; the id is not used.
    void create(int id);
};

} // namespace Orvo::Mirra
