#pragma once
// The Pasteboard Manager, as a model inside the process: pasteboards are named boards of items,
// each item a set of flavours (a uniform type identifier and its bytes). Nothing leaves the process:
// no other program sees these boards, and none of them is offered to the desktop.
//
// - A board is found by name. PasteboardCreate with a name answers a new reference to the board of
//   that name, made on first use and kept until the process ends (the clipboard is the board named
//   kPasteboardClipboard). kPasteboardUniqueName (NULL) makes a board under a new name, which
//   lives as long as some reference holds it.
// - A reference is a client of its board. PasteboardClear empties the board and makes the client
//   its owner; only the owner puts flavours (notPasteboardOwnerErr otherwise). Every change of the
//   board's content marks it modified for each other client until that client synchronizes:
//   PasteboardSynchronize answers kPasteboardModified when the board changed since this client's
//   last synchronization (or clear, or put) and kPasteboardClientIsOwner when it is the owner.
// - Items are numbered from 1 in the order in which their first flavour was put; an item is named
//   by the PasteboardItemID given to PasteboardPutItemFlavor. A flavour type appears once per item
//   (duplicatePasteboardFlavorErr).
// - Readers see the board's current content. References are CF objects (CFRetain, CFRelease).
// Main thread only.
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFString.h>
#include <CoreServices/MacErrors.h>
#include <CoreServices/MacTypes.h>

using PasteboardRef = struct OpaquePasteboardRef*;
using PasteboardItemID = void*;
using PasteboardSyncFlags = OptionBits;
using PasteboardFlavorFlags = OptionBits;

enum : PasteboardSyncFlags {
    kPasteboardModified = 1u << 0,
    kPasteboardClientIsOwner = 1u << 1,
};
enum : PasteboardFlavorFlags { kPasteboardFlavorNoFlags = 0 };

enum : OSStatus {
    badPasteboardSyncErr = -25130,
    badPasteboardIndexErr = -25131,  // no item at that index
    badPasteboardItemErr = -25132,   // no item with that identifier
    badPasteboardFlavorErr = -25133, // the item has no such flavour
    duplicatePasteboardFlavorErr = -25134,
    notPasteboardOwnerErr = -25135,
};

#define kPasteboardClipboard CFSTR("com.apple.pasteboard.clipboard")
#define kPasteboardUniqueName ((CFStringRef) nullptr)

CFTypeID PasteboardGetTypeID();
// A new reference (the caller's) in *outPasteboard. paramErr for a null result pointer.
OSStatus PasteboardCreate(CFStringRef inName, PasteboardRef* outPasteboard);
// Empties the board; the client becomes its owner.
OSStatus PasteboardClear(PasteboardRef inPasteboard);
PasteboardSyncFlags PasteboardSynchronize(PasteboardRef inPasteboard);
OSStatus PasteboardGetItemCount(PasteboardRef inPasteboard, ItemCount* outItemCount);
// The identifier of item `inIndex`, counted from 1; badPasteboardIndexErr outside 1..count.
OSStatus PasteboardGetItemIdentifier(PasteboardRef inPasteboard, CFIndex inIndex, PasteboardItemID* outItem);
// The item's flavour types in the order they were put: a new array (the caller's) of CFStrings.
OSStatus PasteboardCopyItemFlavors(PasteboardRef inPasteboard, PasteboardItemID inItem,
                                   CFArrayRef* outFlavorTypes);
// A new data object (the caller's) with the flavour's bytes.
OSStatus PasteboardCopyItemFlavorData(PasteboardRef inPasteboard, PasteboardItemID inItem,
                                      CFStringRef inFlavorType, CFDataRef* outData);
// Adds a flavour to the item, making the item on its first flavour; the bytes are copied.
OSStatus PasteboardPutItemFlavor(PasteboardRef inPasteboard, PasteboardItemID inItem,
                                 CFStringRef inFlavorType, CFDataRef inData, PasteboardFlavorFlags inFlags);
// The board's name: a new string (the caller's).
OSStatus PasteboardCopyName(PasteboardRef inPasteboard, CFStringRef* outName);
