/*
 * Fills the status-bar menu from two flags, emptying it first so that repeated calls do not pile
 * up entries.
 */
#include "SystemTray.h"

#include "Commands.h"

void fillSystemTray(Orvo::Mirra::StatusBarMenu& menu, bool windowVisible, bool applicationActive)
{
    menu.removeAllItems();
    if (windowVisible && applicationActive)
        menu.insertCommandAt(-1, "Hide Control Panel", CmdHideWindow, 0, 0);
    else
        menu.insertCommandAt(-1, "Show Control Panel", CmdShowWindow, 0, 0);
    menu.insertSeparatorAt(-1, 0);
    menu.insertCommandAt(-1, "Quit", CmdQuit, 0, 0);
    // Set on both branches, so it holds even while the menu lists the hide entry.
    menu.setDefaultCommandID(CmdShowWindow);
    menu.setAboutToShowCommandID(CmdTrayAboutToShow);
}
