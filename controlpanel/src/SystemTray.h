#pragma once
// The status-bar menu's entries: show or hide the window, a separator, quit.
#include <Mirra/StatusBarMenu.h>

// Rebuilds `menu`: "Hide Control Panel" while the window is shown and the application is active,
// "Show Control Panel" otherwise, so that an application hidden from its own menu (and so no
// longer active) can be brought back from here; then a separator and "Quit". The default command
// is show, the about-to-show command CmdTrayAboutToShow.
void fillSystemTray(Orvo::Mirra::StatusBarMenu& menu, bool windowVisible, bool applicationActive);
