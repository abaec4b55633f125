#pragma once
// Margin and the packing directions of a widget's children.
//
// A widget's inner margin keeps its children and its content away from its edges; its outer margin
// is the space its parent's packing keeps around it. Values are signed pixels.

namespace Orvo::Vela {

struct Margin {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    friend bool operator==(const Margin& a, const Margin& b)
    {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
    friend bool operator!=(const Margin& a, const Margin& b) { return !(a == b); }
};

// Packing direction, named after the edge where packing starts. Any other value packs nothing.
enum eWidgetAlignment : int {
    kAlignLeft = 1,     // first child at the left edge, the next ones to its right
    kAlignTop = 16,     // first child at the top edge, the next ones below it
    kAlignBottom = 256, // first child at the bottom edge, the next ones above it
    kAlignRight = 4096, // first child at the right edge, the next ones to its left
};

inline bool isHorizontalAlignment(int direction)
{
    return direction == kAlignLeft || direction == kAlignRight;
}

} // namespace Orvo::Vela
