#pragma once
// StatusBarMenu: the process's one item in the menu bar's status area, with a menu that the program
// builds from command ids, separators and submenus. A chosen entry sends kEventCommand {its id} to
// the target given to init and, when that does not handle it, to the application. Just before the
// menu opens, the about-to-show command (when one is set) is sent the same way, so the program can
// rebuild the entries; the menu then shows what the tree holds. The platform menu is rebuilt from
// the whole tree after every change. Main thread only.
#include <string>
#include <vector>

namespace Orvo::Mirra {

class EventTarget;

class StatusBarMenu {
public:
    struct tMenuItem {
        std::string title; // UTF-8
        int commandId = 0;
        unsigned flags = 0; // eMenuItemFlags: 1 disabled, 2 check mark
        bool separator = false;
        std::vector<tMenuItem> children;
    };

    // The process-wide menu, made on first use.
    static StatusBarMenu* get();

    // Stores the target (to be a valid target for as long as the menu may be used) and puts the
    // item into the status area with the named image and the tool tip.
    void init(EventTarget* target, const char* imageName, const char* toolTip);
    // Replaces the image and the tool tip; null leaves that part as it is.
    void change(const char* imageName, const char* toolTip);

    // Inserts at `pos` (-1: the end; else at most the count of the destination list) of the top
    // menu, or of the children of the entry whose command id is `parentId` when that is not 0 and
    // such an entry exists. An entry with children shows them as a submenu and ignores its own flags.
    void insertCommandAt(int pos, const char* title, int commandId, unsigned flags, int parentId);
    void insertSeparatorAt(int pos, int parentId);
    // Empties the tree and forgets the default and the about-to-show command ids.
    void removeAllItems();

    void setDefaultCommandID(int id) { m_nDefaultCommandID = id; }
    int getDefaultCommandID() const { return m_nDefaultCommandID; }
    void setAboutToShowCommandID(int id) { m_nAboutToShowCommandID = id; }
    // Sends the about-to-show command when one is set.
    void sendAboutToShowCommand();
    // Sends kEventCommand {commandId} to the target, then to the application; 0 sends nothing.
    void sendCommand(int commandId);

    const std::vector<tMenuItem>& getItems() const { return m_collItems; }

private:
    StatusBarMenu() = default;
    ~StatusBarMenu();

    void insertAt(int pos, tMenuItem item, int parentId);
    void rebuild();
    void buildSystemMenu(const std::vector<tMenuItem>& list, void* parentItem);

    std::vector<tMenuItem> m_collItems;
    EventTarget* m_pTarget = nullptr;
    int m_nDefaultCommandID = 0;
    int m_nAboutToShowCommandID = 0;
    void* m_pImpl = nullptr; // the platform object
};

} // namespace Orvo::Mirra
