// NSString, toll-free with CFString.
#include <Foundation/NSString.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks that strings made by CoreFoundation or by NSString answer the same messages, and that
// text survives the way between UTF-8 and 16-bit units. Each test runs inside its own autorelease
// pool, which frees the convenience strings at the end; strings from alloc or a CF create call are
// released by the test itself.
class FoundationString : public ::testing::Test {
protected:
    void SetUp() override { m_pool = objc_autoreleasePoolPush(); }
    void TearDown() override { objc_autoreleasePoolPop(m_pool); }
    void* m_pool = nullptr;
};

TEST_F(FoundationString, CFStringsAnswerNSStringMessages)
{
    CFStringRef cf = CFStringCreateWithCString(kCFAllocatorDefault, "K\xC3\xA9ssa", kCFStringEncodingUTF8);
    NSString* string = (NSString*)cf;
    // Six bytes of UTF-8 but five units, since the two bytes C3 A9 become the single unit 00E9.
    EXPECT_EQ(string->length(), 5u);
    EXPECT_EQ(string->characterAtIndex(1), 0x00E9);
    EXPECT_STREQ(string->UTF8String(), "K\xC3\xA9ssa");
    EXPECT_TRUE(string->isEqualToString(NSString::stringWithUTF8String("K\xC3\xA9ssa")));
    EXPECT_FALSE(string->isEqualToString(NSSTR("Kessa")));
    EXPECT_FALSE(string->isEqualToString(nil));
    CFRelease(cf);
}

TEST_F(FoundationString, MadeFromUTF8OrUnitsAndReadBackAsUTF8)
{
    // Text that is not UTF-8 makes no string.
    EXPECT_EQ(NSString::stringWithUTF8String("bad \xFF byte"), nil);
    EXPECT_EQ(NSString::stringWithUTF8String(nullptr), nil);
    // C3 announces a second byte that never comes, so the initialiser returns nil as well.
    EXPECT_EQ(NSString::alloc()->initWithUTF8String("bad \xC3"), nil);

    NSString* owned = NSString::alloc()->initWithUTF8String("owned");
    ASSERT_NE(owned, nil);
    EXPECT_EQ(owned->retainCount(), 1u);
    objc_release(owned);

    struct Case {
        std::vector<unichar> units;
        const char* utf8;
    };
    const Case cases[] = {
        {{}, ""},
        {{'O', 'K'}, "OK"},
        {{0xD83C, 0xDFB5}, "\xF0\x9F\x8E\xB5"}, // a surrogate pair
        {{'a', 0xD83C, 'b'},
         "a\xEF\xBF\xBD"
         "b"},                      // a lone high surrogate
        {{0xDFB5}, "\xEF\xBF\xBD"}, // a lone low surrogate
    };
    // The pair D83C DFB5 is U+1F3B5: two units, four bytes. A lone surrogate still counts in the
    // length but reads back as EF BF BD, the replacement character.
    for (const Case& c : cases) {
        NSString* string = NSString::alloc()->initWithCharacters(c.units.data(), c.units.size());
        ASSERT_NE(string, nil);
        EXPECT_EQ(string->length(), c.units.size());
        EXPECT_STREQ(string->UTF8String(), c.utf8);
        objc_release(string);
    }
}

TEST_F(FoundationString, FormatTakesObjectsAndPrintfConversions)
{
    // `%04ld` pads the number with zeros to four digits, and the argument is a long to match.
    NSString* name = NSString::stringWithFormat(NSSTR("%@%04ld"), NSSTR("OrvoCocoaView"), 1L);
    EXPECT_STREQ(name->UTF8String(), "OrvoCocoaView0001");
}

} // namespace
