// NSPasteboard over the Pasteboard Manager's boards.
#include <AppKit/NSPasteboard.h>
#include <ApplicationServices/Pasteboard.h>
#include <Foundation/Foundation.h>

#include <gtest/gtest.h>

namespace {

// Makes a board under a generated name with the Pasteboard Manager, then expects NSPasteboard to
// answer a pasteboard of that same name, and nil for a nil name.
TEST(AppKitPasteboardTest, PasteboardWithNameReachesTheBoardOfThatName)
{
    NSAutoreleasePool* pool = NSAutoreleasePool::alloc()->init();
    PasteboardRef board = nullptr;
    ASSERT_EQ(PasteboardCreate(kPasteboardUniqueName, &board), noErr);
    CFStringRef name = nullptr;
    ASSERT_EQ(PasteboardCopyName(board, &name), noErr);

    NSPasteboard* pasteboard = NSPasteboard::pasteboardWithName((NSString*)name);
    ASSERT_NE(pasteboard, nil);
    EXPECT_TRUE(CFEqual((CFStringRef)pasteboard->name(), name));
    EXPECT_EQ(NSPasteboard::pasteboardWithName(nil), nil);
    // The Copy and Create calls gave this test its own references to name and board.
    CFRelease(name);
    CFRelease(board);
    pool->drain();
}

} // namespace
