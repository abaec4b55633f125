// The owning wrappers between UTF-8 text and CFString, NSString and CF objects.
#include "Vosk/CFString.h"
#include "Vosk/NSStringRef.h"
#include "Vosk/ScopedCFTypeRef.h"
#include "Vosk/StringCF.h"
#include "Vosk/UtfToUtf.h"

#include <Foundation/NSString.h>
#include <objc/NSAutoreleasePool.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using orvo::corefoundation::detail::ScopedCFTypeRef;
using Orvo::Vosk::CFString;
using Orvo::Vosk::NSStringRef;
using Orvo::Vosk::StringCF;
using Orvo::Vosk::utf_to_utf_chseqref;

namespace {

std::vector<UniChar> unitsOf(CFStringRef s)
{
    std::vector<UniChar> units(static_cast<size_t>(CFStringGetLength(s)));
    CFStringGetCharacters(s, CFRangeMake(0, CFStringGetLength(s)), units.data());
    return units;
}

TEST(UtfToUtf, ConvertsUTF8ToUTF16Units)
{
    const std::string text = "a\xE2\x82\xAC\xFF\xF0\x9F\x98\x80"; // a € (invalid) 😀
    utf_to_utf_chseqref<char16_t, char> u16(text);
    EXPECT_EQ(std::u16string(u16.data(), u16.size()), (std::u16string{u'a', 0x20AC, 0xD83D, 0xDE00}));
    utf_to_utf_chseqref<unsigned short, char> ushort(text);
    ASSERT_EQ(ushort.size(), 4u);
    EXPECT_EQ(ushort.data()[1], 0x20AC);
    EXPECT_EQ(ushort.data()[4], 0) << "NUL-terminated";
    EXPECT_EQ((utf_to_utf_chseqref<char16_t, char>(std::string())).size(), 0u);
}

TEST(CFString, MakesUTF16FromValidUTF8)
{
    CFString s(Orvo::Vosk::CharSequence("Gr\xC3\xBC\xC3\x9F"
                                        "e\xC3(\xF0\x9F\x98\x80"));
    ASSERT_NE(s.get(), nullptr);
    EXPECT_EQ(unitsOf(s), (std::vector<UniChar>{'G', 'r', 0xFC, 0xDF, 'e', 0xD83D, 0xDE00}));

    CFString empty(Orvo::Vosk::CharSequence(nullptr, 0));
    ASSERT_NE(empty.get(), nullptr);
    EXPECT_EQ(CFStringGetLength(empty), 0);
}

TEST(StringCF, GivesUTF8OfAnyLength)
{
    EXPECT_EQ(StringCF(nullptr).str(), "");
    EXPECT_EQ(StringCF(CFSTR("")).str(), "");
    EXPECT_EQ(StringCF(CFSTR("K\xC3\xB6ln \xF0\x9F\x98\x80")).str(), "K\xC3\xB6ln \xF0\x9F\x98\x80");

    const UniChar lone[] = {'a', 0xD800, 'b'};
    ScopedCFTypeRef<CFStringRef> withLoneSurrogate(CFStringCreateWithCharacters(nullptr, lone, 3));
    EXPECT_EQ(StringCF(withLoneSurrogate.get()).str(), "a")
        << "the unit after a lone high surrogate goes with it";

    // Beyond the stack buffer's 65 536 units.
    std::string longText;
    for (int i = 0; i < 70000; ++i)
        longText += i % 2 ? "\xC3\xA4" : "x";
    ScopedCFTypeRef<CFStringRef> big(
        CFStringCreateWithCString(nullptr, longText.c_str(), kCFStringEncodingUTF8));
    ScopedCFTypeRef<CFMutableStringRef> mutableBig(CFStringCreateMutableCopy(nullptr, 0, big.get()));
    EXPECT_EQ(StringCF(big.get()).str(), longText);
    EXPECT_EQ(StringCF(mutableBig.get()).str(), longText);
}

TEST(ScopedCFTypeRef, ReleasesWhatItHolds)
{
    CFStringRef s = CFStringCreateWithCString(nullptr, "held", kCFStringEncodingUTF8);
    CFRetain(s);
    {
        ScopedCFTypeRef<CFStringRef> held(s);
        EXPECT_EQ(CFGetRetainCount(s), 2);
        held.reset(s); // the same object: kept
        EXPECT_EQ(CFGetRetainCount(s), 2);
    }
    EXPECT_EQ(CFGetRetainCount(s), 1);
    {
        ScopedCFTypeRef<CFStringRef> held(nullptr);
        EXPECT_FALSE(held);
        held.reset(CFStringCreateCopy(nullptr, s));
        EXPECT_TRUE(held);
    }
    CFRelease(s);
}

TEST(NSStringRef, MakesStringsAndOwnsThem)
{
    NSAutoreleasePool* pool = NSAutoreleasePool::alloc()->init();

    EXPECT_EQ(NSStringRef::str2NSString("", false), nullptr);
    EXPECT_EQ(NSStringRef::str2NSString(static_cast<const char*>(nullptr), false), nullptr);
    for (NSString* empty : {NSStringRef::str2NSString("", true), NSStringRef::str2NSString(nullptr, true),
                            NSStringRef::str2NSString(std::string(), true)}) {
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->length(), 0u);
        empty->release();
    }

    NSString* text = NSStringRef::str2NSString(std::string("\xC3\x84pfel\xFF \xF0\x9F\x8D\x8E"), false);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->length(), 8u); // Äpfel, space, a surrogate pair; the invalid byte is dropped
    EXPECT_STREQ(text->UTF8String(), "\xC3\x84pfel \xF0\x9F\x8D\x8E");
    EXPECT_EQ(text->retainCount(), 1u);

    {
        NSStringRef ref;
        ref.assign(text, true);
        EXPECT_EQ(text->retainCount(), 2u);
        ref.assign(text, true); // the held string: nothing happens
        EXPECT_EQ(text->retainCount(), 2u);
        ref.createWith("other", false);
        EXPECT_EQ(text->retainCount(), 1u);
        EXPECT_STREQ(ref.get()->UTF8String(), "other");
        ref.createWith(std::string(), false);
        EXPECT_EQ(ref.get(), nullptr);
        ref.assign(text, true);
    }
    EXPECT_EQ(text->retainCount(), 1u);
    text->release();
    pool->release();
}

} // namespace
