#pragma once
// Between the status-bar menu and its platform object ("StatusBarMenuImplMacOS"): plain functions
// that take the texts as UTF-8 (null: none) and the callbacks the platform object makes. Main thread.
namespace Orvo::Mirra::DETAIL {

// Flags of one entry handed to the platform side.
enum : unsigned {
    kStatusItemDisabled = 1,
    kStatusItemChecked = 2,
    kStatusItemSeparator = 0x10,
    kStatusItemSubmenu = 0x20,
};

} // namespace Orvo::Mirra::DETAIL

void* Orvo_Mirra_StatusBarMenuImpl_Init(const char* imageName, const char* toolTip);
void Orvo_Mirra_StatusBarMenuImpl_Change(void* object, const char* imageName, const char* toolTip);
// The created NSMenuItem; `parentItem` is one returned before with the submenu flag, or null.
void* Orvo_Mirra_StatusBarMenuImpl_SetMenuItem(void* object, const char* title, int commandId, unsigned flags,
                                               void* parentItem);
void Orvo_Mirra_StatusBarMenuImpl_ClearMenu(void* object);
void Orvo_Mirra_StatusBarMenuImpl_Release(void* object);

// The platform side's calls back.
void Orvo_Mirra_StatusBarMenuImpl_CommandCallback(int commandId);
void Orvo_Mirra_StatusBarMenuImpl_AboutToShowCallback();
