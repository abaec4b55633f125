// The Pasteboard Manager model and type conformance.
#include <ApplicationServices/ApplicationServices.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Drives the Pasteboard Manager through its C interface and checks what a client can observe of a
// board: who owns it, when a change is reported, how items and flavours are ordered, and which
// board a name leads to. Each board test clears its board before it puts flavours, because
// clearing is what makes a client the owner. Flavour bytes go in as CFData made from a string; the
// caller owns that data and releases it after the last put. The final test uses no board and
// checks type conformance from a table.
CFDataRef data(const std::string& bytes)
{
    return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                        static_cast<CFIndex>(bytes.size()));
}

std::string flavorText(PasteboardRef board, PasteboardItemID item, CFStringRef type)
{
    CFDataRef bytes = nullptr;
    if (PasteboardCopyItemFlavorData(board, item, type, &bytes) != noErr)
        return "<none>";
    std::string text(reinterpret_cast<const char*>(CFDataGetBytePtr(bytes)),
                     static_cast<size_t>(CFDataGetLength(bytes)));
    CFRelease(bytes);
    return text;
}

// Item identifiers are pointer-typed values that the client picks, so a small integer is enough;
// the tests compare them and never dereference them.
PasteboardItemID itemId(uintptr_t n)
{
    return reinterpret_cast<PasteboardItemID>(n);
}

TEST(ServicesPasteboardTest, ReferencesOfOneNameShareTheBoardAndSeeOwnerAndModifiedFlags)
{
    CFStringRef name = CFSTR("orvo.test.pasteboard.shared");
    PasteboardRef writer = nullptr;
    PasteboardRef reader = nullptr;
    ASSERT_EQ(PasteboardCreate(name, &writer), noErr);
    // The two references stand for two clients in one process: ownership and the modified flag are
    // kept for each reference, the contents for the name.
    ASSERT_EQ(PasteboardCreate(name, &reader), noErr);
    EXPECT_EQ(CFGetTypeID(writer), PasteboardGetTypeID());

    ASSERT_EQ(PasteboardClear(writer), noErr);
    EXPECT_EQ(PasteboardSynchronize(writer), kPasteboardClientIsOwner);
    CFDataRef bytes = data("hello");
    EXPECT_EQ(PasteboardPutItemFlavor(writer, itemId(1), CFSTR("public.utf8-plain-text"), bytes, 0), noErr);
    // The same flavour of the same item may be put once only; the second put is refused even with
    // equal bytes.
    EXPECT_EQ(PasteboardPutItemFlavor(writer, itemId(1), CFSTR("public.utf8-plain-text"), bytes, 0),
              duplicatePasteboardFlavorErr);
    // The reader has not cleared the board, so it may not add to it. The item count of 1 below
    // confirms that item 2 left no trace.
    EXPECT_EQ(PasteboardPutItemFlavor(reader, itemId(2), CFSTR("public.utf8-plain-text"), bytes, 0),
              notPasteboardOwnerErr);
    EXPECT_EQ(PasteboardSynchronize(writer), kPasteboardClientIsOwner) << "its own changes do not count";

    // The first synchronize reports what the writer did and uses the report up, so the second
    // returns no flags at all. The owner flag is absent both times.
    EXPECT_EQ(PasteboardSynchronize(reader), kPasteboardModified);
    EXPECT_EQ(PasteboardSynchronize(reader), 0u);
    ItemCount count = 0;
    ASSERT_EQ(PasteboardGetItemCount(reader, &count), noErr);
    EXPECT_EQ(count, 1u);
    PasteboardItemID first = nullptr;
    // Indexes count from 1. With one item only 1 is valid, and 0 and 2 are both refused below.
    ASSERT_EQ(PasteboardGetItemIdentifier(reader, 1, &first), noErr);
    EXPECT_EQ(first, itemId(1));
    EXPECT_EQ(flavorText(reader, first, CFSTR("public.utf8-plain-text")), "hello");
    // The board offers only what was put: UTF-8 text is not converted to a UTF-16 flavour.
    EXPECT_EQ(flavorText(reader, first, CFSTR("public.utf16-plain-text")), "<none>");
    EXPECT_EQ(PasteboardGetItemIdentifier(reader, 2, &first), badPasteboardIndexErr);
    EXPECT_EQ(PasteboardGetItemIdentifier(reader, 0, &first), badPasteboardIndexErr);

    // Clearing makes the other client the owner.
    ASSERT_EQ(PasteboardClear(reader), noErr);
    // The writer loses the owner flag without making a call of its own; synchronizing is how it
    // finds out.
    EXPECT_EQ(PasteboardSynchronize(writer), kPasteboardModified);
    EXPECT_EQ(PasteboardSynchronize(reader), kPasteboardClientIsOwner);
    CFRelease(bytes);
    CFRelease(reader);
    CFRelease(writer);
}

TEST(ServicesPasteboardTest, ItemsKeepTheOrderOfTheirFirstFlavourAndFlavoursTheirOrder)
{
    PasteboardRef board = nullptr;
    ASSERT_EQ(PasteboardCreate(kPasteboardUniqueName, &board), noErr);
    ASSERT_EQ(PasteboardClear(board), noErr);
    CFDataRef bytes = data("x");
    // Item 7 comes first although 3 is smaller, and the later put to 7 does not move it. Within
    // item 7, "b.type" stays ahead of "a.type", so neither order is the result of sorting.
    PasteboardPutItemFlavor(board, itemId(7), CFSTR("b.type"), bytes, 0);
    PasteboardPutItemFlavor(board, itemId(3), CFSTR("a.type"), bytes, 0);
    PasteboardPutItemFlavor(board, itemId(7), CFSTR("a.type"), bytes, 0);
    CFRelease(bytes);
    PasteboardItemID first = nullptr;
    PasteboardItemID second = nullptr;
    PasteboardGetItemIdentifier(board, 1, &first);
    PasteboardGetItemIdentifier(board, 2, &second);
    EXPECT_EQ(first, itemId(7));
    EXPECT_EQ(second, itemId(3));
    CFArrayRef flavors = nullptr;
    ASSERT_EQ(PasteboardCopyItemFlavors(board, first, &flavors), noErr);
    ASSERT_EQ(CFArrayGetCount(flavors), 2);
    EXPECT_TRUE(CFEqual(CFArrayGetValueAtIndex(flavors, 0), CFSTR("b.type")));
    EXPECT_TRUE(CFEqual(CFArrayGetValueAtIndex(flavors, 1), CFSTR("a.type")));
    // Only the array is owned here; the strings read from it are borrowed and must not be released
    // or used after this.
    CFRelease(flavors);
    EXPECT_EQ(PasteboardCopyItemFlavors(board, itemId(99), &flavors), badPasteboardItemErr);
    CFRelease(board);
}

TEST(ServicesPasteboardTest, UniqueBoardsHaveNewNamesFoundWhileTheyLive)
{
    PasteboardRef a = nullptr;
    PasteboardRef b = nullptr;
    ASSERT_EQ(PasteboardCreate(kPasteboardUniqueName, &a), noErr);
    ASSERT_EQ(PasteboardCreate(kPasteboardUniqueName, &b), noErr);
    CFStringRef nameA = nullptr;
    CFStringRef nameB = nullptr;
    ASSERT_EQ(PasteboardCopyName(a, &nameA), noErr);
    ASSERT_EQ(PasteboardCopyName(b, &nameB), noErr);
    EXPECT_FALSE(CFEqual(nameA, nameB));

    // Another reference by name reaches the same board.
    PasteboardClear(a);
    CFDataRef bytes = data("drag");
    PasteboardPutItemFlavor(a, itemId(1), CFSTR("public.utf8-plain-text"), bytes, 0);
    CFRelease(bytes);
    PasteboardRef again = nullptr;
    // Creating with the generated name must attach to the live board. A new, empty board would
    // give a count of 0 instead of 1. The first reference is still held here, which keeps the
    // board alive.
    ASSERT_EQ(PasteboardCreate(nameA, &again), noErr);
    ItemCount count = 0;
    PasteboardGetItemCount(again, &count);
    EXPECT_EQ(count, 1u);
    CFRelease(again);
    CFRelease(nameA);
    CFRelease(nameB);
    CFRelease(a);
    CFRelease(b);
}

TEST(ServicesPasteboardTest, TypesConformToThemselvesAndTheirAncestors)
{
    // The rows cover a type itself, near and distant ancestors, letter case, siblings, the reverse
    // direction from ancestor to descendant, and a type with no known ancestors, which conforms to
    // itself alone.
    struct Case {
        CFStringRef type;
        CFStringRef to;
        bool conforms;
    } cases[] = {
        {kUTTypeUTF8PlainText, kUTTypeUTF8PlainText, true},
        {kUTTypeUTF8PlainText, CFSTR("public.plain-text"), true},
        {kUTTypeUTF16PlainText, CFSTR("public.text"), true},
        {kUTTypeFileURL, CFSTR("public.url"), true},
        {kUTTypeFileURL, CFSTR("public.item"), true},
        {CFSTR("PUBLIC.UTF8-Plain-Text"), kUTTypeUTF8PlainText, true},
        {kUTTypeUTF16PlainText, kUTTypeUTF8PlainText, false},
        {CFSTR("public.plain-text"), kUTTypeUTF8PlainText, false},
        {kUTTypeFileURL, CFSTR("public.text"), false},
        {CFSTR("orvo.application.private"), CFSTR("orvo.application.private"), true},
        {CFSTR("orvo.application.private"), CFSTR("public.item"), false},
    };
    // The loop variable must stay a reference: the failure message subtracts the array's start
    // from its address to print the row's index.
    for (const Case& c : cases)
        EXPECT_EQ(UTTypeConformsTo(c.type, c.to) != 0, c.conforms) << &c - cases;
    EXPECT_FALSE(UTTypeConformsTo(nullptr, kUTTypeFileURL));
}

} // namespace
