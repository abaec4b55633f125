// NSPasteboard: a named board of the Pasteboard Manager.
#include <AppKit/NSPasteboard.h>

#include <ApplicationServices/Pasteboard.h>
#include <objc/builtin.h>

#include "AppKitRegistration.h"

namespace {

struct NSPasteboardInstance : NSPasteboard {
    struct State {
        PasteboardRef board = nullptr;
        ~State()
        {
            if (board)
                CFRelease(board);
        }
    } pasteboard;
};

NSPasteboard* pasteboardWithName(Class cls, SEL, NSString* name)
{
    PasteboardRef board = nullptr;
    if (!name || PasteboardCreate((CFStringRef)name, &board) != noErr)
        return nil;
    auto* self = static_cast<NSPasteboardInstance*>(
        msg<NSPasteboard*>(msg<id>(cls, OBJC_SELECTOR("alloc")), OBJC_SELECTOR("init")));
    if (!self) {
        CFRelease(board);
        return nil;
    }
    self->pasteboard.board = board;
    return msg<NSPasteboard*>(self, OBJC_SELECTOR("autorelease"));
}

NSString* name(NSPasteboardInstance* self, SEL)
{
    CFStringRef boardName = nullptr;
    if (!self->pasteboard.board || PasteboardCopyName(self->pasteboard.board, &boardName) != noErr)
        return nil;
    return (NSString*)CFAutorelease(boardName);
}

void registerPasteboardClass()
{
    orvo::appkit::ensureRegistered();
    Class cls =
        objc_registerBuiltinClass("NSPasteboard", objc_getClass("NSObject"), sizeof(NSPasteboardInstance),
                                  objc::constructMember<&NSPasteboardInstance::pasteboard>,
                                  objc::destructMember<&NSPasteboardInstance::pasteboard>);
    objc::addClassMethod(cls, sel("pasteboardWithName:"), &pasteboardWithName);
    objc::addMethod(cls, sel("name"), &name);
}

void ensurePasteboardRegistered()
{
    static const bool s_registered = (registerPasteboardClass(), true);
    (void)s_registered;
}

OBJC_BUILTIN_INITIALIZER void registerPasteboardEarly()
{
    ensurePasteboardRegistered();
}

} // namespace

Class NSPasteboard::objcClass()
{
    static const Class s_class = (ensurePasteboardRegistered(), objc_getClass("NSPasteboard"));
    return s_class;
}
