#pragma once
// Launch Services shared file lists; only the session's login items exist here. Each login item
// is one desktop entry in the XDG autostart folder ($XDG_CONFIG_HOME/autostart, else
// ~/.config/autostart), which the desktop session starts at login. An item resolves to what its
// Exec line starts: the bundle folder when the program is a bundle's executable
// (<name>.app/Contents/MacOS/<program>), else the program's file.
//
// Hide on launch (kLSSharedFileListLoginItemHidden = true in the insertion's properties) is the
// argument kOrvoLaunchHiddenArgument on the entry's command line, which the launched application
// reads through OrvoLaunchedHidden; "Hidden=true" would disable the entry.
//
// Not thread-safe; lists and items are CF objects (CFRelease). Entries are written atomically
// (a temporary file renamed into place); the folder is made when missing.
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFURL.h>
#include <CoreServices/Files.h>
#include <CoreServices/MacTypes.h>

using LSSharedFileListRef = struct OpaqueLSSharedFileListRef*;
using LSSharedFileListItemRef = struct OpaqueLSSharedFileListItemRef*;
using IconRef = struct OpaqueIconRef*;

extern const CFStringRef kLSSharedFileListSessionLoginItems;
// "com.apple.loginitem.HideOnLaunch": a CFBoolean property of an inserted login item.
extern const CFStringRef kLSSharedFileListLoginItemHidden;
// Insertion places: only the end of the list is kept (entries have no order of their own).
extern const LSSharedFileListItemRef kLSSharedFileListItemLast;
extern const LSSharedFileListItemRef kLSSharedFileListItemBeforeFirst;

// CFString properties of an inserted login item, its entry's Icon (an icon theme's name or a
// picture's path) and Comment; one line each, else left out.
extern const CFStringRef kOrvoLoginItemIconName;
extern const CFStringRef kOrvoLoginItemComment;

// The argument written after the program on a hidden login item's command line.
extern const char* const kOrvoLaunchHiddenArgument;
// Whether the command line holds kOrvoLaunchHiddenArgument after the program name.
bool OrvoLaunchedHidden(int argc, const char* const* argv);

// Null for any list type but kLSSharedFileListSessionLoginItems.
LSSharedFileListRef LSSharedFileListCreate(CFAllocatorRef allocator, CFStringRef listType,
                                           CFTypeRef listOptions);
// The items now in the folder, ordered by file name; an array of LSSharedFileListItemRef owned by
// the caller. Entries marked Hidden=true are disabled and left out, and so are entries larger than
// 1 MiB (none that this layer writes), which are not read. Each entry is read once, here: an item
// keeps the command line its entry held. Null for a null list. `outSeed` may be null.
CFArrayRef LSSharedFileListCopySnapshot(LSSharedFileListRef list, UInt32* outSeed);
// The URL the item starts (owned by the caller) in *outURL; `outRef` may be null. The command line
// is the one the entry held when the item was made (the entry is not read again). fnfErr when it
// has no absolute program or the program is missing; paramErr for null arguments.
OSStatus LSSharedFileListItemResolve(LSSharedFileListItemRef item, UInt32 flags, CFURLRef* outURL,
                                     FSRef* outRef);
// Writes a new entry that starts the file URL `url` (a bundle folder: its executable) and answers
// the new item (owned by the caller), or null when `url` is not a file URL of an existing
// program or the entry could not be written. `displayName` (may be null) is the entry's Name,
// else the program's file name; the properties may give its Icon and Comment (above).
// `icon` and `propertiesToClear` are ignored; `insertAfterThisItem` is ignored (see above).
LSSharedFileListItemRef LSSharedFileListInsertItemURL(LSSharedFileListRef list,
                                                      LSSharedFileListItemRef insertAfterThisItem,
                                                      CFStringRef displayName, IconRef icon, CFURLRef url,
                                                      CFDictionaryRef propertiesToSet,
                                                      CFArrayRef propertiesToClear);
// Deletes the item's entry. noErr, or fnfErr when it was already gone.
OSStatus LSSharedFileListItemRemove(LSSharedFileListRef list, LSSharedFileListItemRef item);
