#pragma once
// The state of NSControl, for the control classes built on it.
#include <AppKit/NSControl.h>
#include <Foundation/FoundationSupport.h>

struct NSControlState {
    orvo::platform::foundation::Strong<NSCell> cell;
    NSInteger tag = 0;
};
