// Menu titles without their mnemonic marks, and accelerators as key equivalents.
#include "Core/MenuKeys.h"

#include <gtest/gtest.h>

namespace {

using Orvo::Mirra::DETAIL::keyEquivalentOf;
using Orvo::Mirra::DETAIL::stripMnemonics;

// Feeds literal inputs to two conversions: stripMnemonics, which turns a menu title into the text
// shown, and keyEquivalentOf, which splits an accelerator into a character and a modifier mask.
TEST(MenuKeys, MnemonicMarksAreDropped)
{
    EXPECT_EQ("File", stripMnemonics("&File"));
    EXPECT_EQ("Save & Close", stripMnemonics("Save && Close"));
    // The first two marks collapse into one literal ampersand; the third is a mark on b and is
    // dropped.
    EXPECT_EQ("a&b", stripMnemonics("a&&&b"));
    EXPECT_EQ("end", stripMnemonics("end&"));
    // Split because a hex escape swallows the hex digits after it, and b and e would count as
    // such.
    EXPECT_EQ("\xC3\xBC"
              "ber",
              stripMnemonics("&\xC3\xBC"
                             "ber"))
        << "UTF-8 stays whole";
}

TEST(MenuKeys, AcceleratorsBecomeKeyEquivalents)
{
    constexpr unsigned long command = 1UL << 20, shift = 1UL << 17, control = 1UL << 18, option = 1UL << 19,
                            keypad = 1UL << 21, function = 1UL << 23;
    struct Case {
        unsigned accelerator;
        char16_t character;
        unsigned long mask;
    } cases[] = {
        {0x30000073, u'S', command | shift},      // Command-Shift-s
        {0x20000053, u's', command},              // Command-S without Shift
        {0x20010005, 0xF708, command | function}, // Command-F5
        {0x20000005, 0x0D, command},              // Command-Return
        {0x20000001, 0x1B, command},              // Escape
        {0x20000004, 0x04, command},              // code 4 stays
        {0x20800005, 0x05, command | keypad},     // a keypad key is not translated
        {0xC0000071, u'q', control | option},
        {0x300000E9, 0xE9, command | shift}, // no case mapping above ASCII
        {0x20002022, 0x2022, command},
    };
    for (const Case& c : cases) {
        const auto key = keyEquivalentOf(c.accelerator);
        EXPECT_EQ(c.character, key.character) << std::hex << c.accelerator;
        EXPECT_EQ(c.mask, key.modifierMask) << std::hex << c.accelerator;
    }
}

} // namespace
