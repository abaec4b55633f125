// Tests property lists: XML round trips, hand-written syntax, malformed and truncated input, limits.
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPropertyList.h>
#include <CoreFoundation/CFURL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "cf/CFTestSupport.h"

namespace {

using cf_test::own;
using cf_test::Owned;
using cf_test::str;
using cf_test::utf8;

// Checks the property list reader and writer against each other and against literal text. Values
// built in memory go through serialize() and come back through parse(), while hand-written or
// damaged XML goes to parse() directly, often after wrapped() has put the declaration and plist
// element around it. Both helpers turn refusal into something a test can compare: parse() gives a
// null owner and serialize() gives "<null>". Since parse() also checks the error and format
// outputs, each call made through it tests those too.
Owned<CFPropertyListRef> parse(const std::string& xml, CFOptionFlags options = kCFPropertyListImmutable)
{
    auto data = own(
        CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(xml.data()), static_cast<CFIndex>(xml.size())));
    CFPropertyListFormat format = 0;
    // Starts as a non-null marker so that the check below proves the reader stored null here. That
    // is required on refusal as well, because the malformed-input tests come through this helper.
    CFErrorRef error = reinterpret_cast<CFErrorRef>(1);
    auto plist = own(CFPropertyListCreateWithData(nullptr, data.get(), options, &format, &error));
    EXPECT_EQ(error, nullptr);
    // The format is checked only for a successful read; a refused document promises nothing about
    // it.
    if (plist) {
        EXPECT_EQ(format, kCFPropertyListXMLFormat_v1_0);
    }
    return plist;
}

// The "<null>" result cannot be mistaken for output, because a written document starts with the
// XML declaration.
std::string serialize(CFPropertyListRef plist)
{
    auto data = own(CFPropertyListCreateData(nullptr, plist, kCFPropertyListXMLFormat_v1_0, 0, nullptr));
    if (!data)
        return "<null>";
    return std::string(CFDataGetBytePtr(data.get()),
                       CFDataGetBytePtr(data.get()) + CFDataGetLength(data.get()));
}

std::string wrapped(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// CFNumberCreate reads through the pointer at the width that `type` names, so T must match it:
// passing a plain int with kCFNumberSInt64Type would read past the variable.
template <class T> Owned<CFNumberRef> number(CFNumberType type, T value)
{
    return own(CFNumberCreate(nullptr, type, &value));
}

TEST(CFPropertyList, RoundTripsEveryKindOfValue)
{
    auto root = own(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                              &kCFTypeDictionaryValueCallBacks));
    // Covers markup characters that need escaping, a two-byte UTF-8 sequence, and a four-byte one
    // that becomes a surrogate pair in UTF-16.
    CFDictionarySetValue(root.get(), CFSTR("text"),
                         str("<a & b> \"quoted\" caf\xC3\xA9 \xF0\x9F\x98\x80").get());
    CFDictionarySetValue(root.get(), CFSTR("empty"), CFSTR(""));
    CFDictionarySetValue(root.get(), CFSTR("int"), number(kCFNumberIntType, -42).get());
    // The magnitude of the minimum is one more than the int64 maximum, so a reader that parses the
    // digits as a positive int64 and then negates would overflow here.
    CFDictionarySetValue(root.get(), CFSTR("min"),
                         number(kCFNumberSInt64Type, std::numeric_limits<int64_t>::min()).get());
    CFDictionarySetValue(root.get(), CFSTR("max"),
                         number(kCFNumberSInt64Type, std::numeric_limits<int64_t>::max()).get());
    // 0.1 has no exact binary form, so the writer must print enough digits for the reader to reach
    // the same double.
    CFDictionarySetValue(root.get(), CFSTR("real"), number(kCFNumberDoubleType, 0.1).get());
    // This is the smallest subnormal double. It must survive, although number parsers may report a
    // range error for it, whereas the overflowing 1e999 is refused in the malformed cases.
    CFDictionarySetValue(root.get(), CFSTR("tiny"), number(kCFNumberDoubleType, 5e-324).get());
    CFDictionarySetValue(root.get(), CFSTR("infinite"),
                         number(kCFNumberDoubleType, -std::numeric_limits<double>::infinity()).get());
    CFDictionarySetValue(root.get(), CFSTR("yes"), kCFBooleanTrue);
    CFDictionarySetValue(root.get(), CFSTR("no"), kCFBooleanFalse);
    auto list = own(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    const UInt8 bytes[] = {0x00, 0xFF, 0x10, 0x80, 0x7F};
    // Lengths 0 to 5 leave remainders 0, 1, 2, 0, 1, 2 when divided by 3, giving no, two and one
    // padding characters in turn, plus the empty data.
    for (CFIndex n = 0; n <= 5; ++n) // every padding of base64
        CFArrayAppendValue(list.get(), own(CFDataCreate(nullptr, bytes, n)).get());
    auto empties = own(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    CFArrayAppendValue(empties.get(), own(CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks)).get());
    CFArrayAppendValue(empties.get(),
                       own(CFDictionaryCreate(nullptr, nullptr, nullptr, 0, nullptr, nullptr)).get());
    CFArrayAppendValue(list.get(), empties.get());
    CFDictionarySetValue(root.get(), CFSTR("list"), list.get());

    std::string xml = serialize(root.get());
    auto back = parse(xml);
    ASSERT_NE(back, nullptr) << xml;
    EXPECT_TRUE(CFEqual(back.get(), root.get())) << xml;
    // Writing the copy again must give identical text, so the output may depend only on the values
    // and not on how the containers were built.
    EXPECT_EQ(serialize(back.get()), xml);
}

// Keys go in as ShowTooltips, StartMinimized, List, Data and must come out sorted. The numbers 1
// and 0 must stay integers and not turn into the boolean elements.
TEST(CFPropertyList, WritesSortedIndentedXML)
{
    auto root = own(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                              &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(root.get(), CFSTR("ShowTooltips"), number(kCFNumberSInt32Type, 1).get());
    CFDictionarySetValue(root.get(), CFSTR("StartMinimized"), number(kCFNumberSInt32Type, 0).get());
    // Held in a variable because `values` stores bare pointers: a temporary owner would release
    // the number before the array could retain it.
    auto real = number(kCFNumberFloatType, 1.5f);
    CFTypeRef values[] = {CFSTR("a<b"), kCFBooleanTrue, real.get()};
    CFDictionarySetValue(root.get(), CFSTR("List"),
                         own(CFArrayCreate(nullptr, values, 3, &kCFTypeArrayCallBacks)).get());
    const UInt8 bytes[] = {'h', 'i'};
    // The bytes 0x68 0x69 split into the six-bit groups 26, 6 and 36 (the last one zero-filled),
    // which are a, G and k, followed by one padding character.
    CFDictionarySetValue(root.get(), CFSTR("Data"), own(CFDataCreate(nullptr, bytes, 2)).get());
    EXPECT_EQ(serialize(root.get()), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                     "<plist version=\"1.0\">\n"
                                     "<dict>\n"
                                     "\t<key>Data</key>\n"
                                     "\t<data>\n"
                                     "\taGk=\n"
                                     "\t</data>\n"
                                     "\t<key>List</key>\n"
                                     "\t<array>\n"
                                     "\t\t<string>a&lt;b</string>\n"
                                     "\t\t<true/>\n"
                                     "\t\t<real>1.5</real>\n"
                                     "\t</array>\n"
                                     "\t<key>ShowTooltips</key>\n"
                                     "\t<integer>1</integer>\n"
                                     "\t<key>StartMinimized</key>\n"
                                     "\t<integer>0</integer>\n"
                                     "</dict>\n"
                                     "</plist>\n");
}

TEST(CFPropertyList, ReadsTheSyntaxOfHandWrittenFiles)
{
    // The entity declaration holds a quoted '>' inside the DOCTYPE's brackets, so skipping to the
    // first '>' would stop too early. In the string, references, CDATA and plain text join into
    // one value and the comment disappears; the CDATA part keeps its '<' and '&' literally.
    auto plist = parse("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//X//DTD//EN\" \"x.dtd\" [ <!ENTITY e \">\"> ]>\n"
                       "<!-- a comment -->\n"
                       "<plist version='1.0'><dict>\n"
                       "  <key>a&amp;b</key> <string>x &lt;&#65;&#x42;&#x20AC;&gt; <![CDATA[<raw> & ]]>y<!-- "
                       "c --></string>\n"
                       "  <key>n</key><integer> -0x1F </integer>\n"
                       "  <key>r</key><real>+2.5e3</real>\n"
                       "  <key>s</key><string/>\n"
                       "  <key>t</key><true></true>\n"
                       "  <key>d</key><data> aG\n  k= </data>\n"
                       "</dict></plist>");
    ASSERT_NE(plist, nullptr);
    auto dict = static_cast<CFDictionaryRef>(plist.get());
    EXPECT_EQ(utf8(static_cast<CFStringRef>(CFDictionaryGetValue(dict, CFSTR("a&b")))),
              "x <AB\xE2\x82\xAC> <raw> & y");
    int n = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(dict, CFSTR("n"))), kCFNumberIntType, &n);
    // Whitespace around the number is ignored and the sign applies to the hexadecimal value: -(16
    // + 15) = -31.
    EXPECT_EQ(n, -31);
    double r = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(dict, CFSTR("r"))), kCFNumberDoubleType,
                     &r);
    EXPECT_EQ(r, 2500.0);
    EXPECT_EQ(CFStringGetLength(static_cast<CFStringRef>(CFDictionaryGetValue(dict, CFSTR("s")))), 0);
    // Compares pointers, which works because the booleans are shared constants.
    EXPECT_EQ(CFDictionaryGetValue(dict, CFSTR("t")), kCFBooleanTrue);
    auto data = static_cast<CFDataRef>(CFDictionaryGetValue(dict, CFSTR("d")));
    EXPECT_EQ(std::string(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data)), "hi");

    // A document without the plist element holds its value directly.
    EXPECT_EQ(utf8(static_cast<CFStringRef>(parse("<string>bare</string>").get())), "bare");
}

TEST(CFPropertyList, MutabilityOptionsMakeContainersEditable)
{
    const std::string xml = wrapped("<dict><key>list</key><array><string>a</string></array></dict>");
    auto plist = parse(xml, kCFPropertyListMutableContainers);
    // The cast is valid only because the mutable-containers option was requested; the default
    // options of parse() ask for an immutable result.
    auto dict = const_cast<CFMutableDictionaryRef>(static_cast<CFDictionaryRef>(plist.get()));
    CFDictionarySetValue(dict, CFSTR("added"), kCFBooleanTrue);
    auto list =
        const_cast<CFMutableArrayRef>(static_cast<CFArrayRef>(CFDictionaryGetValue(dict, CFSTR("list"))));
    // The nested array must be editable too, not just the outermost container.
    CFArrayAppendValue(list, CFSTR("b"));
    EXPECT_EQ(CFArrayGetCount(list), 2);

    auto leaves = parse(xml, kCFPropertyListMutableContainersAndLeaves);
    auto array = static_cast<CFArrayRef>(
        CFDictionaryGetValue(static_cast<CFDictionaryRef>(leaves.get()), CFSTR("list")));
    auto leaf = const_cast<CFMutableStringRef>(static_cast<CFStringRef>(CFArrayGetValueAtIndex(array, 0)));
    CFStringAppend(leaf, CFSTR("!"));
    EXPECT_EQ(utf8(leaf), "a!");
}

TEST(CFPropertyList, MalformedInputReadsAsNull)
{
    // Several entries sit just past a limit: the integers are one above the int64 maximum and one
    // below its minimum, U+D800 is a surrogate, and 0x110000 follows the last code point,
    // 0x10FFFF. In "\xC3\x28" the second byte is no UTF-8 continuation. The date is well formed,
    // yet this reader refuses the element.
    const char* bodies[] = {
        "",
        "<string>a</strin>",
        "<string>a<b/></string>",
        "<string>a",
        "<string>&foo;</string>",
        "<string>&#0;</string>",
        "<string>&#xD800;</string>",
        "<string>&#x110000;</string>",
        "<string>&amp</string>",
        "<string>\xC3\x28</string>",
        "<integer>12a</integer>",
        "<integer></integer>",
        "<integer>9223372036854775808</integer>",
        "<integer>-9223372036854775809</integer>",
        "<integer>0x</integer>",
        "<real>abc</real>",
        "<real>+-1</real>",
        "<real>1e999</real>",
        "<data>@@@@</data>",
        "<data>aGk=aGk=</data>",
        "<true>yes</true>",
        "<date>2024-01-01T00:00:00Z</date>",
        "<unknown/>",
        "<dict><string>a</string><string>b</string></dict>",
        "<dict><key>a</key></dict>",
        "<dict><key>a</key><string>b</string></array>",
        "<array><string>a</string>",
        "<string>a</string><string>b</string>",
        "<!-- open comment <string>a</string>",
        "<string attr=\"unclosed>a</string>",
        "</string>",
    };
    // Each body is tried inside the plist element and bare, since a bare value is otherwise
    // accepted. The empty body thus also covers zero-length input.
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        EXPECT_EQ(parse(wrapped(body)), nullptr);
        EXPECT_EQ(parse(body), nullptr);
    }
    EXPECT_EQ(parse("<plist version=\"1.0\"/>"), nullptr);
    EXPECT_EQ(parse("<plist></plist>"), nullptr);
    EXPECT_EQ(parse(wrapped("<string>a</string>") + "garbage"), nullptr);
    // The explicit length keeps the zero byte, at which a C string would end. The four bytes are a
    // big-endian UTF-16 byte order mark and '<'.
    EXPECT_EQ(parse(std::string("\xFE\xFF\0<", 4)), nullptr);
    EXPECT_EQ(CFPropertyListCreateWithData(nullptr, nullptr, 0, nullptr, nullptr), nullptr);
}

TEST(CFPropertyList, EveryTruncationOfADocumentIsRefused)
{
    const std::string xml = wrapped("<dict><key>k</key><array><integer>12</integer><real>1.5</real>"
                                    "<data>aGk=</data><string>t&amp;u</string><true/></array></dict>");
    // Shows that the whole document is valid, so the refusals below come from the cut alone.
    ASSERT_NE(parse(xml), nullptr);
    // The 8 is the length of "</plist>". A prefix that lacks only the final newline is already
    // complete, so the loop stops before it; the longest one tried ends in "</plist".
    const size_t complete = xml.rfind("</plist>") + 8;
    for (size_t n = 0; n < complete; ++n) {
        SCOPED_TRACE(n);
        // An exact-size copy, so that the sanitizers see any read past the end.
        EXPECT_EQ(parse(xml.substr(0, n)), nullptr);
    }
}

TEST(CFPropertyList, NestingIsBounded)
{
    auto nested = [](int depth) {
        std::string xml;
        for (int i = 0; i < depth; ++i)
            xml += "<array>";
        for (int i = 0; i < depth; ++i)
            xml += "</array>";
        return xml;
    };
    // The limit counts containers: 256 nested arrays are read and one more is refused.
    EXPECT_NE(parse(nested(256)), nullptr);
    EXPECT_EQ(parse(nested(257)), nullptr);
    // These arrays are never closed, so null is due in any case; the point is that the reader
    // returns without exhausting the stack.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<array>";
    EXPECT_EQ(parse(deep), nullptr);

    // The writer refuses a container that holds itself instead of recursing without end.
    auto loop = own(CFArrayCreateMutable(nullptr, 0, nullptr)); // not retaining: no cycle of references
    CFArrayAppendValue(loop.get(), loop.get());
    EXPECT_EQ(serialize(loop.get()), "<null>");
}

TEST(CFPropertyList, WriterRefusesWhatAPropertyListCannotHold)
{
    auto url = own(CFURLCreateWithString(nullptr, CFSTR("file:///tmp"), nullptr));
    EXPECT_EQ(serialize(url.get()), "<null>");
    auto badKey = own(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(badKey.get(), number(kCFNumberIntType, 1).get(), CFSTR("v"));
    EXPECT_EQ(serialize(badKey.get()), "<null>");
    // A low surrogate without its high half has no valid UTF-8 form, so the string cannot be
    // written.
    const UniChar lone[] = {0xDC00};
    EXPECT_EQ(serialize(own(CFStringCreateWithCharacters(nullptr, lone, 1)).get()), "<null>");
    // The value itself is fine here; it is the binary format that the writer refuses.
    EXPECT_EQ(CFPropertyListCreateData(nullptr, CFSTR("x"), kCFPropertyListBinaryFormat_v1_0, 0, nullptr),
              nullptr);
}

} // namespace
