#pragma once
// Display reconfiguration callbacks: called on the main thread, from the main run loop (common
// modes), once per display and phase of each reconfiguration the display layer reports
// (OrvoPlatform/QuartzDisplays.h), first with kCGDisplayBeginConfigurationFlag and then with the
// flags of what changed. Main thread.
#include <cstdint>

using CGDirectDisplayID = uint32_t;
using CGDisplayChangeSummaryFlags = uint32_t;
enum : CGDisplayChangeSummaryFlags {
    kCGDisplayBeginConfigurationFlag = 1 << 0,
    kCGDisplayMovedFlag = 1 << 1,
    kCGDisplaySetMainFlag = 1 << 2,
    kCGDisplaySetModeFlag = 1 << 3,
    kCGDisplayAddFlag = 1 << 4,
    kCGDisplayRemoveFlag = 1 << 5,
    kCGDisplayEnabledFlag = 1 << 8,
    kCGDisplayDisabledFlag = 1 << 9,
    kCGDisplayMirrorFlag = 1 << 10,
    kCGDisplayUnMirrorFlag = 1 << 11,
    kCGDisplayDesktopShapeChangedFlag = 1 << 12,
};

using CGDisplayReconfigurationCallBack = void (*)(CGDirectDisplayID display,
                                                  CGDisplayChangeSummaryFlags flags, void* userInfo);

// 0 on success; registering the same callback and user data twice registers it once.
int32_t CGDisplayRegisterReconfigurationCallback(CGDisplayReconfigurationCallBack callback, void* userInfo);
int32_t CGDisplayRemoveReconfigurationCallback(CGDisplayReconfigurationCallBack callback, void* userInfo);
