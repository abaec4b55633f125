// The keyboard-layout services over the headless display's U.S. and French layouts.
#include <Carbon/Carbon.h>
#include <CoreFoundation/CFData.h>
#include <OrvoPlatform/HeadlessDisplay.h>

#include <gtest/gtest.h>

#include <string>

using orvo::platform::headless::HeadlessDisplay;

namespace {

// Types keys the way a program would: it copies the current input source, takes the layout data
// from it and translates a key code with that. The current layout belongs to the one
// HeadlessDisplay that the tests share, so TearDown sets the U.S. layout again whatever a test
// chose. Dead-key state lives in the caller's variable, which has to be handed from one
// translation to the next.
class KeyboardLayout : public ::testing::Test {
protected:
    void TearDown() override
    {
        HeadlessDisplay::current().setKeyboardLayout(&orvo::platform::headless::usKeyboardLayout());
    }

    // What the key types, as UTF-16, with the current layout; dead keys allowed or not.
    static std::u16string translate(UInt16 key, UInt32 modifiers, UInt32& deadState, OptionBits options = 0)
    {
        TISInputSourceRef source = TISCopyCurrentKeyboardInputSource();
        EXPECT_NE(source, nullptr);
        auto data =
            static_cast<CFDataRef>(TISGetInputSourceProperty(source, kTISPropertyUnicodeKeyLayoutData));
        auto layout = reinterpret_cast<const UCKeyboardLayout*>(CFDataGetBytePtr(data));
        UniChar units[10];
        UniCharCount count = 0;
        const OSStatus status = UCKeyTranslate(layout, key, kUCKeyActionDown, modifiers, LMGetKbdType(),
                                               options, &deadState, 10, &count, units);
        // The layout bytes belong to the property of the source, obtained by a Get call, so the
        // source is released after the translation has read them.
        CFRelease(source);
        EXPECT_EQ(status, noErr);
        // A dead key gives a count of 0, which makes this an empty string and not an error.
        return std::u16string(units, units + count);
    }
};

} // namespace

TEST_F(KeyboardLayout, KeysTypeTheLayoutsCharacters)
{
    struct Case {
        const orvo::platform::display::KeyboardLayoutModel* layout;
        UInt16 key;
        UInt32 modifiers;
        std::u16string typed;
    };
    const auto* us = &orvo::platform::headless::usKeyboardLayout();
    const auto* fr = &orvo::platform::headless::frenchKeyboardLayout();
    const Case cases[] = {
        {us, 0x00, 0, u"a"},
        {us, 0x00, kUCKeyModifierShift, u"A"},
        {us, 0x00, kUCKeyModifierCapsLock, u"A"},
        {us, 0x12, kUCKeyModifierShift, u"!"},
        {us, 0x0C, 0, u"q"},
        {fr, 0x00, 0, u"q"}, // the key of A on a U.S. keyboard
        {fr, 0x0C, 0, u"a"},
        {fr, 0x13, 0, u"\u00E9"},
        {fr, 0x13, kUCKeyModifierShift, u"2"},
        {fr, 0x2E, 0, u","},
        {fr, 0x32, 0, u"<"}, // not a key of the U.S. layout
    };
    for (const Case& c : cases) {
        HeadlessDisplay::current().setKeyboardLayout(c.layout);
        // Starting each case at 0 keeps a pending accent of one case out of the next.
        UInt32 dead = 0;
        EXPECT_EQ(translate(c.key, c.modifiers, dead), c.typed)
            << c.layout->localizedName << " key " << c.key;
    }
}

TEST_F(KeyboardLayout, DeadKeyComposesWithTheNextKey)
{
    HeadlessDisplay::current().setKeyboardLayout(&orvo::platform::headless::frenchKeyboardLayout());
    UInt32 dead = 0;
    // The first key types nothing and stores the accent in dead; the second uses it up, so dead is
    // 0 again and a new sequence can start.
    EXPECT_EQ(translate(0x21, 0, dead), u"");
    EXPECT_NE(dead, 0u);
    EXPECT_EQ(translate(0x0E, 0, dead), u"\u00EA") << "circumflex and e";
    EXPECT_EQ(dead, 0u);
    translate(0x21, 0, dead);
    EXPECT_EQ(translate(0x2D, 0, dead), u"^n") << "n does not combine: both characters";
    EXPECT_EQ(translate(0x21, 0, dead, kUCKeyTranslateNoDeadKeysMask), u"^") << "dead keys off: the accent";
}

TEST_F(KeyboardLayout, WithoutLayoutThereIsNoInputSource)
{
    HeadlessDisplay::current().setKeyboardLayout(nullptr);
    EXPECT_EQ(TISCopyCurrentKeyboardInputSource(), nullptr);
    UInt32 dead = 0;
    // Starting at 1 lets the check below prove that the failing call itself wrote 0.
    UniCharCount count = 1;
    EXPECT_EQ(UCKeyTranslate(nullptr, 0, kUCKeyActionDown, 0, 0, 0, &dead, 0, &count, nullptr), paramErr);
    EXPECT_EQ(count, 0u);
}
