#pragma once
// The small value types of the drawing path: text alignment and rotation, and how a picture is
// combined with the pixels under it.
namespace Orvo::Vela {

// A horizontal value ORed with a vertical one; 0 on an axis centres on it. The bits are the
// framework font's alignment bits.
enum eTextAlignment : int {
    TextAlignCenter = 0,
    TextAlignRight = 0x1,
    TextAlignBottom = 0x10,
    TextAlignTop = 0x100,
    TextAlignLeft = 0x1000,
};

// RotationNone reads left to right; every other value reads bottom to top (a quarter turn
// counter-clockwise).
enum eTextRotation : int {
    RotationNone = 0,
    Rotation90 = 1,
};

// CombineCopy copies a picture (one with an alpha channel is put over the pixels); every other
// value blends it by source and destination alpha.
enum PictureCombineMode : int {
    CombineCopy = 0,
    CombineBlend = 1,
};

} // namespace Orvo::Vela
