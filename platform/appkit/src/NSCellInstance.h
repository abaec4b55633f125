#pragma once
// The instance layout of NSCell, for the cell classes built on it.
#include <AppKit/NSCell.h>

struct NSCellInstance : NSCell {
    struct State {
        NSView* controlView = nullptr; // not retained: the control owns the cell
    } cell;
};
