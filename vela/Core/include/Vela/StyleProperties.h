#pragma once
// The names of the style vocabulary: the property names the library reads or declares, the value
// keywords, and the margin names. All are interned symbols made once during static
// initialisation and compared by identity.
#include <Vosk/Symbol.h>

namespace Orvo::Vela {

// The empty name: an unset type name, style class or identifier of a selector.
extern const orvo::symbol emptyStdString;

namespace properties {
// Read by the library.
extern const orvo::symbol width, height, minWidth, maxWidth, minHeight, maxHeight, x, y, zIndex;
extern const orvo::symbol drawForeground, picture, pictureIncludesMargin, pictureIncludeMargin, font;
extern const orvo::symbol horizontalAlignment, verticalAlignment, animationIndex, dyeMaskPicture;
extern const orvo::symbol dyeMaskAnimationIndex, pictureDisplacement, textDisplacement, spacing;
extern const orvo::symbol animationsForRange;
// Declared for style sheets, not read by this program.
extern const orvo::symbol betweenRows, cancelable, checkstate, color, cursorWidth, enabled, hasFocus;
extern const orvo::symbol hasMinimumSize, hasTitle, hasValue, isActive, isChecked, isHorizontal, isInput;
extern const orvo::symbol isSeparator, isSubMenu, lineSpacing, menuOffsetX, menuOffsetY, moveBorder;
extern const orvo::symbol moveBorderBottom, moveBorderLeft, moveBorderRight, moveBorderTop, row, state;
extern const orvo::symbol submenuDelay, layout, direction, verticalContentAlignment;
extern const orvo::symbol horizontalContentAlignment;

namespace values {
extern const orvo::symbol auto_, bottom, center, column, left, no, right, row, top;
}
} // namespace properties

namespace Algorithm {
// Two groups of five: all sides, left, right, top, bottom; first the inner margin, then the outer.
extern const orvo::symbol s_marginPropertyNames[10];
} // namespace Algorithm

} // namespace Orvo::Vela
