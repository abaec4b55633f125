// Tests arrays, dictionaries and sets: retaining members, order, look-ups, comparison and copies.
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cf/CFTestSupport.h"

namespace {

using cf_test::own;
using cf_test::str;
using cf_test::utf8;

// Checks that arrays and dictionaries retain and release their members, keep or find them as
// expected, and compare and copy by content. Some tests store small integers disguised as
// pointers, made by ptr and read back by plainValues; these work only in collections created
// without callbacks, since nothing may retain or dereference them. The others use CF objects with
// the CF callbacks, where retain counts show who holds what.
const void* ptr(intptr_t i)
{
    return reinterpret_cast<const void*>(i);
}

// The buffer is sized from the count first, because CFArrayGetValues fills it without knowing its
// size. Only arrays of values made by ptr give meaningful numbers here.
std::vector<intptr_t> plainValues(CFArrayRef array)
{
    std::vector<const void*> values(static_cast<size_t>(CFArrayGetCount(array)));
    CFArrayGetValues(array, CFRangeMake(0, CFArrayGetCount(array)), values.data());
    std::vector<intptr_t> out;
    for (const void* v : values)
        out.push_back(reinterpret_cast<intptr_t>(v));
    return out;
}

// Each expected count is the test's own reference plus one for each place the member has in a live
// array.
TEST(CFArray, RetainsMembersWhileTheyAreIn)
{
    auto member = str("member");
    auto array = own(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    CFArrayAppendValue(array.get(), member.get());
    CFArrayInsertValueAtIndex(array.get(), 0, member.get());
    // One reference held here and two from the array, which holds the same object twice.
    EXPECT_EQ(CFGetRetainCount(member.get()), 3);

    auto copy = own(CFArrayCreateCopy(nullptr, array.get()));
    // The copy retains its members itself: 3 plus its 2 places. Resetting it brings the count back
    // to 3.
    EXPECT_EQ(CFGetRetainCount(member.get()), 5);
    copy.reset();

    // Replacing index 0 releases the member there, 3 to 2; the removal at index 1 then takes the
    // last place, 2 to 1.
    CFArraySetValueAtIndex(array.get(), 0, CFSTR("other"));
    EXPECT_EQ(CFGetRetainCount(member.get()), 2);
    CFArrayRemoveValueAtIndex(array.get(), 1);
    EXPECT_EQ(CFGetRetainCount(member.get()), 1);

    CFArrayAppendValue(array.get(), member.get());
    array.reset(); // the array's last reference releases its members
    EXPECT_EQ(CFGetRetainCount(member.get()), 1);
}

TEST(CFArray, KeepsOrderAndFindsEqualValues)
{
    auto array = own(CFArrayCreateMutable(nullptr, 0, nullptr)); // plain pointers
    for (intptr_t i : {10, 20, 30})
        CFArrayAppendValue(array.get(), ptr(i));
    CFArrayInsertValueAtIndex(array.get(), 1, ptr(15));
    // The array holds four values here, so index 4 is the end and the insertion appends.
    CFArrayInsertValueAtIndex(array.get(), 4, ptr(40));
    CFArraySetValueAtIndex(array.get(), 5, ptr(50)); // one past the end appends
    EXPECT_EQ(plainValues(array.get()), (std::vector<intptr_t>{10, 15, 20, 30, 40, 50}));
    CFArrayRemoveValueAtIndex(array.get(), 0);
    EXPECT_EQ(CFArrayGetValueAtIndex(array.get(), 0), ptr(15));
    // With 10 removed the array is 15, 20, 30, 40, 50, so 30 lies at index 2. The next range
    // covers indexes 0 and 1 only and misses it.
    EXPECT_EQ(CFArrayGetFirstIndexOfValue(array.get(), CFRangeMake(0, 5), ptr(30)), 2);
    EXPECT_FALSE(CFArrayContainsValue(array.get(), CFRangeMake(0, 2), ptr(30)));

    intptr_t sum = 0;
    // A range is a start and a length, so this visits indexes 1 to 3. The lambda captures nothing,
    // as it must to convert to a C function pointer; the sum travels through the context argument.
    CFArrayApplyFunction(
        array.get(), CFRangeMake(1, 3),
        [](const void* v, void* context) {
            *static_cast<intptr_t*>(context) += reinterpret_cast<intptr_t>(v);
        },
        &sum);
    EXPECT_EQ(sum, 20 + 30 + 40);
    CFArrayRemoveAllValues(array.get());
    EXPECT_EQ(CFArrayGetCount(array.get()), 0);

    // With CF callbacks, equal strings from different objects are found and arrays compare by content.
    CFTypeRef values[] = {CFSTR("a"), CFSTR("b")};
    auto strings = own(CFArrayCreate(nullptr, values, 2, &kCFTypeArrayCallBacks));
    EXPECT_TRUE(CFArrayContainsValue(strings.get(), CFRangeMake(0, 2), str("b").get()));
    auto a = str("a");
    CFTypeRef otherValues[] = {a.get(), CFSTR("b")};
    auto other = own(CFArrayCreate(nullptr, otherValues, 2, &kCFTypeArrayCallBacks));
    EXPECT_TRUE(CFEqual(strings.get(), other.get()));
    EXPECT_EQ(utf8(own(CFCopyDescription(strings.get())).get()), "(\n    a,\n    b\n)");
}

// EXPECT_DEATH runs its statement in a child process and matches the text against that process's
// error output, so the arrays here stay as they were.
TEST(CFArrayDeathTest, IndexOutsideTheArrayIsFatal)
{
    auto array = own(CFArrayCreateMutable(nullptr, 0, nullptr));
    CFArrayAppendValue(array.get(), ptr(1));
    EXPECT_DEATH(CFArrayGetValueAtIndex(array.get(), 1), "out of bounds");
    // With one value, the positions that can be inserted at are 0 and 1.
    EXPECT_DEATH(CFArrayInsertValueAtIndex(array.get(), 3, ptr(2)), "out of bounds");
    CFTypeRef one[] = {CFSTR("x")};
    auto frozen = own(CFArrayCreate(nullptr, one, 1, &kCFTypeArrayCallBacks));
    // The cast only gets the call past the compiler; the refusal has to come from the array object
    // at run time.
    EXPECT_DEATH(CFArrayAppendValue(const_cast<CFMutableArrayRef>(frozen.get()), CFSTR("y")), "immutable");
}

TEST(CFDictionary, FindsStringKeysByValue)
{
    auto dict = own(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                              &kCFTypeDictionaryValueCallBacks));
    // The key object made here loses the test's reference at the end of the statement, so the
    // entry lives on the dictionary's own. Later look-ups use other objects with the same text.
    CFDictionarySetValue(dict.get(), str("StartMinimized").get(), kCFBooleanTrue);
    CFDictionarySetValue(dict.get(), CFSTR("ShowTooltips"), kCFBooleanFalse);

    const void* value = nullptr;
    EXPECT_TRUE(CFDictionaryGetValueIfPresent(dict.get(), CFSTR("StartMinimized"), &value));
    EXPECT_EQ(value, kCFBooleanTrue);
    auto mutableKey = own(CFStringCreateMutableCopy(nullptr, 0, CFSTR("ShowTooltips")));
    EXPECT_EQ(CFDictionaryGetValue(dict.get(), mutableKey.get()), kCFBooleanFalse);
    EXPECT_TRUE(CFDictionaryContainsKey(dict.get(), str("ShowTooltips").get()));
    // Keys match by exact text, so a difference in case is a miss.
    EXPECT_EQ(CFDictionaryGetValue(dict.get(), CFSTR("showtooltips")), nullptr);
    EXPECT_FALSE(CFDictionaryGetValueIfPresent(dict.get(), CFSTR("Missing"), &value));

    // Set replaces, add keeps, replace needs the key.
    CFDictionarySetValue(dict.get(), CFSTR("ShowTooltips"), kCFBooleanTrue);
    CFDictionaryAddValue(dict.get(), CFSTR("ShowTooltips"), kCFBooleanFalse);
    // Replacing under an absent key must not add an entry, which the count of 2 confirms.
    CFDictionaryReplaceValue(dict.get(), CFSTR("Missing"), kCFBooleanFalse);
    EXPECT_EQ(CFDictionaryGetCount(dict.get()), 2);
    EXPECT_EQ(CFDictionaryGetValue(dict.get(), CFSTR("ShowTooltips")), kCFBooleanTrue);
    CFDictionaryReplaceValue(dict.get(), str("ShowTooltips").get(), kCFBooleanFalse);
    EXPECT_EQ(CFDictionaryGetValue(dict.get(), CFSTR("ShowTooltips")), kCFBooleanFalse);

    // A std::map sorts what the callback collects, so the check does not depend on the order in
    // which the dictionary visits its entries.
    std::map<std::string, bool> seen;
    CFDictionaryApplyFunction(
        dict.get(),
        [](const void* k, const void* v, void* context) {
            (*static_cast<std::map<std::string, bool>*>(context))[utf8(static_cast<CFStringRef>(k))] =
                CFBooleanGetValue(static_cast<CFBooleanRef>(v));
        },
        &seen);
    EXPECT_EQ(seen, (std::map<std::string, bool>{{"ShowTooltips", false}, {"StartMinimized", true}}));

    // Both arrays need room for the full count, which is 2 here. Keys and values at the same index
    // belong together.
    const void* keys[2];
    const void* values[2];
    CFDictionaryGetKeysAndValues(dict.get(), keys, values);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(CFDictionaryGetValue(dict.get(), keys[i]), values[i]);

    CFDictionaryRemoveValue(dict.get(), str("StartMinimized").get());
    EXPECT_EQ(CFDictionaryGetCount(dict.get()), 1);
    CFDictionaryRemoveAllValues(dict.get());
    EXPECT_EQ(CFDictionaryGetCount(dict.get()), 0);
}

TEST(CFDictionary, ReleasesTheKeysAndValuesItLetsGo)
{
    auto key = str("key");
    auto value = str("value");
    auto replacement = str("replacement");
    auto dict = own(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                              &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(dict.get(), key.get(), value.get());
    EXPECT_EQ(CFGetRetainCount(key.get()), 2);
    EXPECT_EQ(CFGetRetainCount(value.get()), 2);

    // The old value drops to 1 and the new one rises to 2, while the first key object stays at 2
    // because the entry did not swap it for the equal one.
    CFDictionarySetValue(dict.get(), str("key").get(),
                         replacement.get()); // an equal key: the entry's own stays
    EXPECT_EQ(CFGetRetainCount(value.get()), 1);
    EXPECT_EQ(CFGetRetainCount(replacement.get()), 2);
    EXPECT_EQ(CFGetRetainCount(key.get()), 2);

    // Storing the value already present must balance its retain and release, so the count stays at
    // 2.
    CFDictionarySetValue(dict.get(), key.get(), replacement.get()); // the same value again
    EXPECT_EQ(CFGetRetainCount(replacement.get()), 2);

    auto copy = own(CFDictionaryCreateCopy(nullptr, dict.get()));
    EXPECT_EQ(CFGetRetainCount(replacement.get()), 3);
    EXPECT_TRUE(CFEqual(copy.get(), dict.get()));
    copy.reset();

    // The dictionary's removal releases a value that nothing else holds.
    CFStringRef orphan = CFStringCreateWithCString(nullptr, "orphan", kCFStringEncodingUTF8);
    CFDictionarySetValue(dict.get(), CFSTR("orphan"), orphan);
    CFRelease(orphan);
    // The one reference left is the dictionary's, so the pointer is valid only until the entry is
    // removed.
    EXPECT_EQ(CFGetRetainCount(orphan), 1);
    CFDictionaryRemoveValue(dict.get(), CFSTR("orphan"));
    // (orphan is gone now; the sanitizers check that nothing touches it.)

    CFDictionaryRemoveValue(dict.get(), key.get());
    EXPECT_EQ(CFGetRetainCount(key.get()), 1);
    EXPECT_EQ(CFGetRetainCount(replacement.get()), 1);

    CFDictionarySetValue(dict.get(), key.get(), value.get());
    // Destroying the dictionary with an entry still in it must release both key and value.
    dict.reset();
    EXPECT_EQ(CFGetRetainCount(key.get()), 1);
    EXPECT_EQ(CFGetRetainCount(value.get()), 1);
}

TEST(CFDictionary, ComparesByContentAndCopiesIndependently)
{
    const int oneValue = 1;
    auto one = own(CFNumberCreate(nullptr, kCFNumberIntType, &oneValue));
    // "a" is given twice: the later pair wins, so three pairs make two entries and "a" reads
    // "last".
    const void* keys[] = {CFSTR("a"), CFSTR("b"), CFSTR("a")};
    const void* values[] = {one.get(), CFSTR("x"), CFSTR("last")};
    auto dict = own(CFDictionaryCreate(nullptr, keys, values, 3, &kCFTypeDictionaryKeyCallBacks,
                                       &kCFTypeDictionaryValueCallBacks));
    EXPECT_EQ(CFDictionaryGetCount(dict.get()), 2);
    EXPECT_EQ(utf8(static_cast<CFStringRef>(CFDictionaryGetValue(dict.get(), CFSTR("a")))), "last");

    auto editable = own(CFDictionaryCreateMutableCopy(nullptr, 0, dict.get()));
    EXPECT_TRUE(CFEqual(editable.get(), dict.get()));
    // An equal value from a different object keeps the dictionaries equal; "y" then breaks the
    // equality, and the original still reads "x".
    CFDictionarySetValue(editable.get(), CFSTR("b"), str("x").get()); // an equal value
    EXPECT_TRUE(CFEqual(editable.get(), dict.get()));
    CFDictionarySetValue(editable.get(), CFSTR("b"), CFSTR("y"));
    EXPECT_FALSE(CFEqual(editable.get(), dict.get()));
    EXPECT_EQ(utf8(static_cast<CFStringRef>(CFDictionaryGetValue(dict.get(), CFSTR("b")))), "x");

    // Without callbacks, keys are plain pointers compared by identity.
    auto plain = own(CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr));
    CFDictionarySetValue(plain.get(), ptr(7), ptr(70));
    EXPECT_EQ(CFDictionaryGetValue(plain.get(), ptr(7)), ptr(70));
    EXPECT_EQ(CFDictionaryGetValue(plain.get(), ptr(8)), nullptr);
}

} // namespace
