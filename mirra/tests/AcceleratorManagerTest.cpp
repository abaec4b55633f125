// The accelerator table: exact keys first, then the same key on the main keyboard.
#include <Mirra/AcceleratorManager.h>
#include <Mirra/Application.h>

#include <gtest/gtest.h>

namespace {

using Orvo::Mirra::AcceleratorManager;

constexpr unsigned kCommand = 0x20000000;
constexpr unsigned kKeypad = 0x00800000;

TEST(AcceleratorManager, FindsTheKeyThenTheMainKeyboardKeyThenNothing)
{
    AcceleratorManager table;
    table.add(kCommand | 'q', 1);
    table.add(kCommand | kKeypad | '1', 2);
    table.add(kCommand | '1', 3);
    table.add(kCommand | 'q', 4); // overwrites

    struct Case {
        unsigned key;
        int command;
    } cases[] = {
        {kCommand | 'q', 4},
        {kCommand | kKeypad | '1', 2},    // its own entry wins
        {kCommand | kKeypad | 'q', 4},    // none of its own: the main keyboard's
        {kCommand | 0x00020000 | '1', 3}, // any of bits 17 to 23 are dropped
        {'q', 0},                         // modifiers are part of the key
        {kCommand | 0x00010000 | 'q', 0}, // bit 16 (function keys) is not dropped
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.getCommand(c.key), c.command) << std::hex << c.key;

    table.removeAll();
    EXPECT_EQ(table.getCommand(kCommand | 'q'), 0);
}

} // namespace
