/*
 * Defines the constants shared by the style code: the empty picture, the margin property names,
 * and the symbols for property names and values. They are constructed in the order in which they
 * are written, but that order holds only within this unit, so static initializers elsewhere cannot
 * count on finding them ready.
 */
#include "Vela/StyleProperties.h"

#include "Vela/LazyPicture.h"

namespace Orvo::Vela {

// One unit, so that the order of construction is the order written here.
const LazyPicture LazyPicture::gEmptyPicture;

namespace Algorithm {
// Five names, then their outer counterparts in the same order, each five places further on:
// "margin-left" is at 1 and "outer-margin-left" at 6.
const orvo::symbol s_marginPropertyNames[10] = {
    orvo::symbol("margin"),
    orvo::symbol("margin-left"),
    orvo::symbol("margin-right"),
    orvo::symbol("margin-top"),
    orvo::symbol("margin-bottom"),
    orvo::symbol("outer-margin"),
    orvo::symbol("outer-margin-left"),
    orvo::symbol("outer-margin-right"),
    orvo::symbol("outer-margin-top"),
    orvo::symbol("outer-margin-bottom"),
};
} // namespace Algorithm

namespace properties {
// A const object at namespace scope is local to its unit unless it has been declared extern, so a
// new name needs a declaration in the header as well.
#define VELA_NAME(constant, text) const orvo::symbol constant(std::string(text))
VELA_NAME(width, "width");
VELA_NAME(height, "height");
VELA_NAME(minWidth, "min-width");
VELA_NAME(maxWidth, "max-width");
VELA_NAME(minHeight, "min-height");
VELA_NAME(maxHeight, "max-height");
VELA_NAME(x, "x");
VELA_NAME(y, "y");
VELA_NAME(zIndex, "z-index");
// The texts follow no single spelling: there are hyphens, underscores as here, and capitals as in
// "HasFocus". A text cannot be derived from its constant's name.
VELA_NAME(drawForeground, "draw_foreground");
VELA_NAME(picture, "picture");
VELA_NAME(pictureIncludesMargin, "picture-includes-margin");
// Has the same text as the constant above it, so a change of the text has to be made in both.
VELA_NAME(pictureIncludeMargin, "picture-includes-margin");
VELA_NAME(font, "font");
VELA_NAME(horizontalAlignment, "horizontal-alignment");
VELA_NAME(verticalAlignment, "vertical-alignment");
VELA_NAME(animationIndex, "animation-index");
VELA_NAME(dyeMaskPicture, "dye-mask-picture");
VELA_NAME(dyeMaskAnimationIndex, "dye-mask-animation-index");
VELA_NAME(pictureDisplacement, "picture-displacement");
VELA_NAME(textDisplacement, "text-displacement");
VELA_NAME(spacing, "spacing");
VELA_NAME(animationsForRange, "animations_for_range");
VELA_NAME(betweenRows, "between_rows");
VELA_NAME(cancelable, "cancelable");
VELA_NAME(checkstate, "checkstate");
VELA_NAME(color, "color");
VELA_NAME(cursorWidth, "cursor-width");
VELA_NAME(enabled, "enabled");
VELA_NAME(hasFocus, "HasFocus");
VELA_NAME(hasMinimumSize, "HasMinimumSize");
VELA_NAME(hasTitle, "has_title");
VELA_NAME(hasValue, "has_value");
VELA_NAME(isActive, "isActive");
VELA_NAME(isChecked, "isChecked");
VELA_NAME(isHorizontal, "isHorizontal");
VELA_NAME(isInput, "isInput");
VELA_NAME(isSeparator, "isSeparator");
VELA_NAME(isSubMenu, "isSubMenu");
VELA_NAME(lineSpacing, "line-spacing");
VELA_NAME(menuOffsetX, "menu-offset-x");
VELA_NAME(menuOffsetY, "menu-offset-y");
VELA_NAME(moveBorder, "move-border");
VELA_NAME(moveBorderBottom, "move-border-bottom");
VELA_NAME(moveBorderLeft, "move-border-left");
VELA_NAME(moveBorderRight, "move-border-right");
VELA_NAME(moveBorderTop, "move-border-top");
VELA_NAME(row, "row");
VELA_NAME(state, "state");
VELA_NAME(submenuDelay, "submenu-delay");
VELA_NAME(layout, "layout");
VELA_NAME(direction, "direction");
VELA_NAME(verticalContentAlignment, "vertical-content-alignment");
VELA_NAME(horizontalContentAlignment, "horizontal-content-alignment");

namespace values {
// The trailing underscore is needed because auto is a keyword.
VELA_NAME(auto_, "auto");
VELA_NAME(bottom, "bottom");
VELA_NAME(center, "center");
VELA_NAME(column, "column");
VELA_NAME(left, "left");
VELA_NAME(no, "no");
VELA_NAME(right, "right");
// Same text as the property name row; the namespace keeps the two constants apart.
VELA_NAME(row, "row");
VELA_NAME(top, "top");
} // namespace values
#undef VELA_NAME
} // namespace properties

const orvo::symbol emptyStdString;

} // namespace Orvo::Vela
