#pragma once
// The state of NSCell, for the cell classes built on it.
#include <AppKit/NSCell.h>

struct NSCellState {
    NSView* controlView = nullptr; // not retained: the control owns the cell
};
