#pragma once
// The control panel's command ids, as its menus, status-bar menu and window send them.
#include <Mirra/Menu.h>

#include <cstddef>

enum eCommandID : int {
    CmdToggleAutostart = 40000,
    CmdToggleStartMinimized = 40001,
    CmdVisitProductPage = 40002,
    CmdVisitKnowledgeBase = 40003,
    CmdOpenManual = 40004, // manual i is CmdOpenManual + i, for i below kMaxManuals
    CmdShowWindow = 40024,
    CmdHideWindow = 40025,
    CmdQuit = 40026,
    CmdToggleTooltips = 40027,
    CmdTrayAboutToShow = 40028,
    CmdAbout = Orvo::Mirra::kCommandAbout,
};

// The manuals' ids end where the status-bar commands begin, so at most this many are listed.
constexpr std::size_t kMaxManuals = CmdShowWindow - CmdOpenManual;

// The index of the manual a command opens, or -1 when `commandId` is no listed manual's (one of
// `manualCount` listed).
inline int manualIndexOfCommand(int commandId, std::size_t manualCount)
{
    const long index = static_cast<long>(commandId) - CmdOpenManual;
    return index >= 0 && static_cast<std::size_t>(index) < manualCount &&
                   static_cast<std::size_t>(index) < kMaxManuals
               ? static_cast<int>(index)
               : -1;
}
