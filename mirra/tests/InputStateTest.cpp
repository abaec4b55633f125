// Modifier bits from Cocoa flags, the live modifier state and the modal key-input flag.
#include <AppKit/NSEvent.h>
#include <Mirra/Event.h>
#include <Mirra/InputState.h>

#include <gtest/gtest.h>

#include "OrvoPlatform/HeadlessDisplay.h"

namespace {

using namespace Orvo::Mirra;

TEST(InputState, CocoaModifierFlagsMapToTheFrameworkBitsAndOthersAreDropped)
{
    struct Case {
        unsigned long cocoa;
        unsigned bits;
    };
    // The literal results pin the bit values themselves, which rows written with the kModifier
    // names cannot. With every input bit set, the result is 0xF2000000: 0xC0000000 for Option and
    // Control, 0x10000000 for Shift, 0x22000000 for Caps Lock and Command.
    const Case cases[] = {
        {0, 0},
        {NSEventModifierFlagCapsLock, kModifierCapsLock},
        {NSEventModifierFlagShift, kModifierShift},
        {NSEventModifierFlagControl, kModifierControl},
        {NSEventModifierFlagOption, kModifierOption},
        {NSEventModifierFlagCommand, kModifierCommand},
        {NSEventModifierFlagCapsLock | NSEventModifierFlagCommand, 0x22000000},
        {NSEventModifierFlagNumericPad | NSEventModifierFlagHelp | NSEventModifierFlagFunction | 0xFFFF, 0},
        {NSEventModifierFlagShift | NSEventModifierFlagNumericPad | NSEventModifierFlagFunction,
         kModifierShift},
        {0xFFFFFFFFUL, 0xF2000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InputState::convertCocoaModifierFlags(c.cocoa), c.bits) << std::hex << c.cocoa;
}

TEST(InputState, SyncModifierKeysAreTheKeysHeldAtTheMomentOfTheCall)
{
    // The display is shared through current(), so flags set here stay in force until they are
    // replaced or reset.
    auto& display = orvo::platform::headless::HeadlessDisplay::current();
    display.setModifierFlags(NSEventModifierFlagOption | NSEventModifierFlagControl);
    EXPECT_EQ(InputState::getSyncModifierKeys(), 0xC0000000u);
    // Setting flags replaces the earlier ones: the result is 0x10000000, not 0xD0000000.
    display.setModifierFlags(NSEventModifierFlagShift);
    EXPECT_EQ(InputState::getSyncModifierKeys(), 0x10000000u);
    // Besides checking the state with no keys held, this keeps Shift from leaking into later
    // tests.
    display.reset();
    EXPECT_EQ(InputState::getSyncModifierKeys(), 0u);
}

TEST(InputState, ModalKeyInputIsAPlainFlagThatStartsClear)
{
    // Holds only while nothing run earlier in the process has left the static flag set.
    EXPECT_FALSE(InputState::getModalKeyInput());
    InputState::setModalKeyInput(true);
    EXPECT_TRUE(InputState::getModalKeyInput());
    InputState::setModalKeyInput(false);
    EXPECT_FALSE(InputState::getModalKeyInput());
}

} // namespace
