// Clipboard formats, pasteboards written and read through them, and the system clipboard.
#include <Mirra/ClipBoard.h>
#include <Mirra/ClipBoardFormat.h>
#include <Mirra/ExchangeData.h>

#include <CoreServices/UTType.h>
#include <OrvoTesting/TemporaryFolderTest.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Orvo::Mirra;
using Orvo::Vosk::FileName;

// Copies the units as they lie in memory, two bytes each in the machine's byte order, and adds no
// byte order mark.
std::vector<uint8_t> unitBytes(const std::u16string& units)
{
    std::vector<uint8_t> bytes(units.size() * 2);
    std::memcpy(bytes.data(), units.data(), bytes.size());
    return bytes;
}

// A new unique pasteboard that this test fills flavour by flavour.
struct TestBoard {
    // Owned by this object: created in the constructor and released in the destructor.
    PasteboardRef ref = nullptr;

    TestBoard()
    {
        // The unique name keeps each board apart from the others and from the system clipboard.
        // Clearing makes this process the owner, which the Pasteboard Manager demands before
        // flavours may be put.
        PasteboardCreate(kPasteboardUniqueName, &ref);
        PasteboardClear(ref);
    }
    ~TestBoard() { CFRelease(ref); }

    // The item number is only cast to an identifier. Calls with the same number add flavours to
    // one item, while a new number starts another item.
    void put(uintptr_t item, CFStringRef type, const std::vector<uint8_t>& bytes)
    {
        CFDataRef data = CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
        ASSERT_EQ(PasteboardPutItemFlavor(ref, reinterpret_cast<PasteboardItemID>(item), type, data, 0),
                  noErr);
        CFRelease(data);
    }
    void putText8(uintptr_t item, const std::string& text)
    {
        put(item, kUTTypeUTF8PlainText, std::vector<uint8_t>(text.begin(), text.end()));
    }
    void putText16(uintptr_t item, const std::u16string& text)
    {
        put(item, kUTTypeUTF16PlainText, unitBytes(text));
    }
};

TEST(ClipBoardFormatTest, TextConvertsBetweenUtf8AndUtf16Units)
{
    TextClipBoardFormat text;
    // Three UTF-8 bytes become two units, so the raw size is 4 bytes.
    text.setValue("a\xC3\xA9");
    EXPECT_EQ(text.getUnits(), (std::u16string{0x0061, 0x00E9}));
    EXPECT_EQ(text.getRawDataSize(), 4u);
    EXPECT_EQ(text.getValue(), "a\xC3\xA9");
    // The literal is split because "\xFFb" would be read as one longer hex escape. The 0xFF is
    // skipped, and the four bytes after b are one character above U+FFFF, hence the surrogate
    // pair.
    text.setValue("a\xFF"
                  "b\xF0\x9F\x8E\xB5");
    EXPECT_EQ(text.getUnits(), (std::u16string{u'a', u'b', 0xD83C, 0xDFB5})) << "invalid bytes are skipped";

    // What reading makes of raw units: a carriage return and line feed pair becomes one carriage
    // return, and a zero unit ends the text. In the second case the first 0x000D stays, the next
    // pair collapses to "\r" and the last 0x000A stays, which gives "a\r\r\n".
    struct Case {
        std::u16string units;
        std::string value;
    } cases[] = {
        {{0xFEFF, u'a', 0x000D, 0x000A, u'b'}, "a\rb"},
        {{u'a', 0x000D, 0x000D, 0x000A, 0x000A}, "a\r\r\n"},
        {{u'a', 0x0000, u'b'}, "a"},
        {{u'a', 0xFEFF}, "a\xEF\xBB\xBF"}, // only a leading mark goes
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = unitBytes(c.units);
        EXPECT_TRUE(text.readRawData(bytes.data(), bytes.size()));
        EXPECT_EQ(text.getValue(), c.value);
    }
    // Three bytes hold one whole unit. The leftover byte is ignored and the read still succeeds.
    const std::vector<uint8_t> odd = {'x', 0, 'y'};
    EXPECT_TRUE(text.readRawData(odd.data(), odd.size()));
    EXPECT_EQ(text.getValue(), "x");
}

TEST(ClipBoardFormatTest, TextReadsTheUtf8FlavourFirstAndOnlyTheFirstItem)
{
    TestBoard board;
    // Item 1 gets its UTF-16 flavour first, so the result below shows that the preference for
    // UTF-8 does not come from the order of writing.
    board.putText16(1, u"sixteen");
    board.putText8(1, "eight \xC3\xA9");
    board.putText16(2, u"second");
    board.putText16(3, u"third");
    const ExchangeData exchange(board.ref);
    TextClipBoardFormat text;
    ASSERT_TRUE(exchange.getFormat(text));
    EXPECT_EQ(text.getValue(), "eight \xC3\xA9");

    TestBoard plain;
    plain.putText16(1, u"first");
    plain.putText16(2, u"second");
    TextClipBoardFormat first;
    ASSERT_TRUE(ExchangeData(plain.ref).getFormat(first));
    EXPECT_EQ(first.getValue(), "first");

    // A board with UTF-8 text alone holds no UTF-16 text.
    TestBoard eight;
    eight.putText8(1, "eight");
    TextClipBoardFormat none;
    EXPECT_FALSE(ExchangeData(eight.ref).containsFormat(*none.getHandle()));
    // UTF-8 is preferred only where UTF-16 is present as well: the first board above has both in
    // item 1, this one has UTF-8 alone and is refused.
    EXPECT_FALSE(ExchangeData(eight.ref).getFormat(none));
}

class FileListClipBoardTest : public orvo_test::TemporaryFolderTest {};

TEST_F(FileListClipBoardTest, FileListsWriteOneItemPerNameAndReadThemAll)
{
    std::vector<FileName> names;
    for (const char* leaf : {"one.txt", "two words.txt", "three.txt"}) {
        orvo_test::writeText(m_root / leaf, "x");
        names.emplace_back(boost::filesystem::path((m_root / leaf).string()));
    }
    // Only the first two names are written here. The third is kept for the board filled by hand
    // further down.
    const ExchangeData exchange(
        FileListClipBoardFormat(std::vector<FileName>(names.begin(), names.begin() + 2)), false);
    ASSERT_NE(exchange.getPasteboard(), nullptr);
    ItemCount count = 0;
    PasteboardGetItemCount(exchange.getPasteboard(), &count);
    ASSERT_EQ(count, 2u);
    // Pasteboard items are indexed from 1, and the format uses that same number as the identifier
    // of the item.
    for (CFIndex i = 1; i <= 2; ++i) {
        PasteboardItemID item = nullptr;
        PasteboardGetItemIdentifier(exchange.getPasteboard(), i, &item);
        EXPECT_EQ(item, reinterpret_cast<PasteboardItemID>(i));
    }

    FileListClipBoardFormat read;
    ASSERT_TRUE(exchange.getFormat(read));
    ASSERT_EQ(read.getFileNames().size(), 2u);
    // The name with a space is the one compared, since a file URL has to escape it and reading
    // must give back the plain path.
    EXPECT_EQ(read.getFileNames()[1].getFilesystemPath(), (m_root / "two words.txt").string());

    // Three items, one of them no file URL: the file list takes every usable one.
    TestBoard board;
    for (uintptr_t i = 0; i < 3; ++i) {
        std::vector<CFDataRef> url;
        // writeOSData gives one data object per name, and the caller has to release it. The item
        // number is i + 1 because identifier 0 would be a null item.
        FileListClipBoardFormat({names[i]}).writeOSData(url);
        board.put(i + 1, kUTTypeFileURL,
                  std::vector<uint8_t>(CFDataGetBytePtr(url[0]),
                                       CFDataGetBytePtr(url[0]) + CFDataGetLength(url[0])));
        CFRelease(url[0]);
    }
    const std::string notAUrl = "not a url";
    // Item 4 has the file URL type but bytes that are no URL. It is left out without failing the
    // read, so three names remain.
    board.put(4, kUTTypeFileURL, std::vector<uint8_t>(notAUrl.begin(), notAUrl.end()));
    FileListClipBoardFormat all;
    ASSERT_TRUE(ExchangeData(board.ref).getFormat(all));
    ASSERT_EQ(all.getFileNames().size(), 3u);
    EXPECT_EQ(all.getFileNames()[2].getFilesystemPath(), (m_root / "three.txt").string());
}

TEST(ClipBoardFormatTest, InternalFormatCarriesThePointerPairOnlyWithinItsOwnType)
{
    const std::string name = [] {
        const CFStringRef type = InternalClipBoardFormat::FormatHandle().getType();
        char text[128] = {};
        CFStringGetCString(type, text, sizeof text, kCFStringEncodingUTF8);
        return std::string(text);
    }();
    // rfind with position 0 can match only at the start, so this tests the prefix. What follows
    // the 0x is left open.
    EXPECT_EQ(name.rfind("orvo.application.internalclipboardformat.0x", 0), 0u) << name;
    EXPECT_FALSE(UTTypeConformsTo(InternalClipBoardFormat::FormatHandle().getType(), kUTTypeUTF16PlainText));

    int data = 0;
    int window = 0;
    const ExchangeData exchange(InternalClipBoardFormat(reinterpret_cast<DragDropData*>(&data),
                                                        reinterpret_cast<WindowBase*>(&window)),
                                false);
    InternalClipBoardFormat read;
    ASSERT_TRUE(exchange.getFormat(read));
    EXPECT_EQ(read.getDragDropData(), reinterpret_cast<DragDropData*>(&data));
    EXPECT_EQ(read.getSourceWindow(), reinterpret_cast<WindowBase*>(&window));

    // Items of another length are refused, whatever their bytes.
    for (size_t length : {0u, 8u, 15u, 17u, 32u}) {
        TestBoard board;
        // On a 64-bit platform the pointer pair takes 16 bytes: 15 and 17 miss it by one, 8 is a
        // single pointer and 32 is two pairs. The 0xAB filling would show as a non-null pointer if
        // any of the bytes were taken over.
        board.put(1, InternalClipBoardFormat::FormatHandle().getType(), std::vector<uint8_t>(length, 0xAB));
        InternalClipBoardFormat refused;
        EXPECT_FALSE(ExchangeData(board.ref).getFormat(refused)) << length;
        EXPECT_EQ(refused.getDragDropData(), nullptr);
    }
}

TEST(ClipBoardTest, TextGoesToTheClipboardAndAnEmptyClipboardReadsNothing)
{
    TextClipBoardFormat written;
    written.setValue("Channel A");
    ClipBoard::setFormat(written);
    TextClipBoardFormat read;
    ASSERT_TRUE(ClipBoard::getFormat(read));
    EXPECT_EQ(read.getValue(), "Channel A");

    // Opens the same system clipboard that setFormat wrote to and empties it behind the back of
    // ClipBoard. The failed read must then leave the caller's old value in place.
    PasteboardRef clipboard = nullptr;
    ASSERT_EQ(PasteboardCreate(kPasteboardClipboard, &clipboard), noErr);
    PasteboardClear(clipboard);
    CFRelease(clipboard);
    TextClipBoardFormat untouched;
    untouched.setValue("kept");
    EXPECT_FALSE(ClipBoard::getFormat(untouched));
    EXPECT_EQ(untouched.getValue(), "kept");
}

TEST(ClipBoardTest, NothingToWriteLeavesNoPasteboard)
{
    // A list without names has no items to write, so no pasteboard is made. The exchange object
    // must still answer queries, with false, although its reference is null.
    FileListClipBoardFormat empty;
    const ExchangeData exchange(empty, false);
    EXPECT_EQ(exchange.getPasteboard(), nullptr);
    TextClipBoardFormat text;
    EXPECT_FALSE(exchange.containsFormat(*text.getHandle()));
    EXPECT_FALSE(exchange.getFormat(text));
}

} // namespace
