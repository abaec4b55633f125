// NSPasteboard: a named board of the Pasteboard Manager.
#include <AppKit/NSPasteboard.h>

#include <ApplicationServices/Pasteboard.h>
#include <objc/builtin.h>

// Wraps a Pasteboard Manager board, found by name, in an autoreleased NSPasteboard. The board
// reference sits in the object's state, whose destructor releases it, and the name is read back
// from the board itself on request.
NSString* const NSStringPboardType = NSSTR("NSStringPboardType");
NSString* const NSFilenamesPboardType = NSSTR("NSFilenamesPboardType");

namespace {

struct NSPasteboardState {
    // Null in an object made by plain init, for which name answers nil.
    PasteboardRef board = nullptr;
    ~NSPasteboardState()
    {
        if (board)
            CFRelease(board);
    }
};

NSPasteboard* pasteboardWithName(Class cls, SEL, NSString* name)
{
    PasteboardRef board = nullptr;
    if (!name || PasteboardCreate((CFStringRef)name, &board) != noErr)
        return nil;
    auto* self = msg<NSPasteboard*>(msg<id>(cls, OBJC_SELECTOR("alloc")), OBJC_SELECTOR("init"));
    if (!self) {
        // No object has taken the board yet, so the reference from PasteboardCreate is dropped by
        // hand; after the assignment below, the state owns it.
        CFRelease(board);
        return nil;
    }
    objc::stateOf<NSPasteboardState>(self).board = board;
    return msg<NSPasteboard*>(self, OBJC_SELECTOR("autorelease"));
}

NSString* name(NSPasteboard* self, SEL)
{
    PasteboardRef board = objc::stateOf<NSPasteboardState>(self).board;
    CFStringRef boardName = nullptr;
    if (!board || PasteboardCopyName(board, &boardName) != noErr)
        return nil;
    return (NSString*)CFAutorelease(boardName);
}

} // namespace

OBJC_BUILTIN_CLASS(NSPasteboard, NSObject, NSPasteboardState)
{
    objc::addClassMethod(cls, sel("pasteboardWithName:"), &pasteboardWithName);
    objc::addMethod(cls, sel("name"), &name);
}
