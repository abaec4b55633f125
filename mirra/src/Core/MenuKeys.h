#pragma once
// What the menus make of their titles and accelerators.
#include <string>

namespace Orvo::Mirra::DETAIL {

// The title without its mnemonic marks: each '&' is dropped, and the character after it kept, so
// "&&" gives one '&'.
std::string stripMnemonics(const std::string& title);

// A menu item's key equivalent: one UTF-16 character and NSEventModifierFlags.
struct KeyEquivalent {
    char16_t character = 0;
    unsigned long modifierMask = 0;
};
// The key equivalent of an accelerator (framework key code with eModifierKey bits): the modifiers
// as Cocoa flags; function keys (bit 16) as the Cocoa function-key characters with the function
// flag; the framework's codes of Escape to Clear as their Cocoa characters (not on the keypad);
// other characters upper-cased with Shift and lower-cased without (ASCII letters only).
KeyEquivalent keyEquivalentOf(unsigned accelerator);

} // namespace Orvo::Mirra::DETAIL
