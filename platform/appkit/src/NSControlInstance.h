#pragma once
// The instance layout of NSControl, for the control classes built on it.
#include <AppKit/NSControl.h>
#include <Foundation/FoundationSupport.h>

struct NSControlInstance : NSControl {
    struct State {
        orvo::foundation::Strong<NSCell> cell;
        NSInteger tag = 0;
    } control;
};
