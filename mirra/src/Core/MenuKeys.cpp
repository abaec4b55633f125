/*
 * Prepares menu titles and shortcuts for Cocoa. stripMnemonics takes the ampersand markers out of
 * a title, and keyEquivalentOf splits an accelerator, whose low 16 bits hold the key, into a
 * character and a modifier mask.
 */
#include "Core/MenuKeys.h"

#include <Mirra/Event.h>

namespace Orvo::Mirra::DETAIL {

namespace {

constexpr unsigned kKeypadBit = 0x00800000;
constexpr unsigned kFunctionKeyBit = 0x00010000;

// NSEventModifierFlags.
constexpr unsigned long kShiftFlag = 1UL << 17;
constexpr unsigned long kControlFlag = 1UL << 18;
constexpr unsigned long kOptionFlag = 1UL << 19;
constexpr unsigned long kCommandFlag = 1UL << 20;
constexpr unsigned long kNumericPadFlag = 1UL << 21;
constexpr unsigned long kFunctionFlag = 1UL << 23;

// The Cocoa characters of the framework's key codes 1 to 18; 0 leaves the code as it is.
constexpr char16_t kSpecialKeys[19] = {
    0,      0x1B,   0x08,   0x09,   0,      0x0D,   0,      0,      0xF727, 0xF728,
    0xF729, 0xF72B, 0xF72C, 0xF72D, 0xF700, 0xF701, 0xF702, 0xF703, 0xF739,
};

} // namespace

std::string stripMnemonics(const std::string& title)
{
    std::string text;
    text.reserve(title.size());
    for (size_t i = 0; i < title.size(); ++i) {
        // The character after an ampersand is copied unexamined, so &File gives File and A && B
        // gives A & B. An ampersand at the end is dropped.
        if (title[i] == '&' && ++i == title.size())
            break;
        text += title[i];
    }
    return text;
}

KeyEquivalent keyEquivalentOf(unsigned accelerator)
{
    KeyEquivalent key;
    if (accelerator & kModifierCommand)
        key.modifierMask |= kCommandFlag;
    if (accelerator & kKeypadBit)
        key.modifierMask |= kNumericPadFlag;
    if (accelerator & kModifierShift)
        key.modifierMask |= kShiftFlag;
    if (accelerator & kModifierControl)
        key.modifierMask |= kControlFlag;
    if (accelerator & kModifierOption)
        key.modifierMask |= kOptionFlag;

    char16_t character = static_cast<char16_t>(accelerator & 0xFFFF);
    // Letter case follows the Shift bit, since Cocoa takes an uppercase key equivalent to include
    // Shift: S without the bit becomes s.
    if (character < 0x80) {
        if ((accelerator & kModifierShift) && character >= 'a' && character <= 'z')
            character = static_cast<char16_t>(character - 'a' + 'A');
        else if (!(accelerator & kModifierShift) && character >= 'A' && character <= 'Z')
            character = static_cast<char16_t>(character - 'A' + 'a');
    }
    if (accelerator & kFunctionKeyBit) {
        // Computed from the accelerator again, so the case change above has no effect here. Number
        // 1 gives 0xF704, Cocoa's F1, and 12 gives 0xF70F.
        character = static_cast<char16_t>((accelerator & 0xFFFF) + 0xF703);
        key.modifierMask |= kFunctionFlag;
    } else if (!(accelerator & kKeypadBit) && character >= 1 && character <= 18 && kSpecialKeys[character]) {
        // Code 14, for example, becomes 0xF700, the up arrow. Keypad keys keep their character.
        character = kSpecialKeys[character];
    }
    key.character = character;
    return key;
}

} // namespace Orvo::Mirra::DETAIL
