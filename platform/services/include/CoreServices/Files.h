#pragma once
// The Carbon File Manager over the POSIX file system: references to existing items, their
// catalogue information, folder iteration, alias files, file creation and the volume list.
//
// - An FSRef names an existing item by its absolute path. FSPathMakeRef resolves every symbolic
//   link of the path (the reference names the target); a folder iterator hands out references
//   to the items themselves, so a symbolic link met there stays one.
// - Symbolic links are the alias files: FSGetCatalogInfo sets kIsAlias in their Finder flags,
//   FSIsAliasFile reports them and FSResolveAliasFile follows them.
// - Names in HFSUniStr255 and FSCreateFileUnicode are the names of the colon path style: a ':'
//   of the POSIX name is a '/' there, and a '/' of the POSIX name is a ':'.
// - Finder information (type, creator, flags) set by FSCreateFileUnicode is kept in the extended
//   attribute "user.orvo.finderinfo" (16 bytes, the layout of FileInfo with big-endian fields);
//   on file systems without extended attributes it is not kept and reads as zero. kIsAlias is
//   always worked out from the item.
// - userPrivileges: kioACUserNoSeeFolderMask | kioACUserNoSeeFilesMask for a folder that the
//   process may not list (no read or search permission); 0 otherwise.
// - Volumes: index 1 is the root file system, then the mounted file systems of
//   /proc/self/mountinfo that the colon path style names as volumes of their own, in mountinfo
//   order; the volume names are the colon style's, so a name that FSGetVolumeInfo reports is
//   exactly the text before the first ':' of a colon path on that volume. Reference numbers are
//   negative, given out from -100 downwards when a mount is first seen, and not reused in the
//   process.
//
// Thread-safe; iterators belong to the thread that uses them.
#include <string>

#include <CoreFoundation/CFURL.h>
#include <CoreServices/MacErrors.h>
#include <CoreServices/MacTypes.h>

// A reference to an existing item.
struct FSRef {
    std::string path; // absolute POSIX path of the item
};
struct FSSpec; // not supported: arguments of this type must be NULL

using FSVolumeRefNum = SInt16;
enum : FSVolumeRefNum { kFSInvalidVolumeRefNum = 0 };

using FSCatalogInfoBitmap = UInt32;
enum : FSCatalogInfoBitmap {
    kFSCatInfoNone = 0x00000000,
    kFSCatInfoNodeFlags = 0x00000002,
    kFSCatInfoFinderInfo = 0x00000800,
    kFSCatInfoFinderXInfo = 0x00001000,
    kFSCatInfoDataSizes = 0x00004000,
    kFSCatInfoUserPrivs = 0x00020000,
};

// nodeFlags
enum : UInt16 {
    kFSNodeLockedMask = 0x0001,
    kFSNodeIsDirectoryMask = 0x0010,
};

// userPrivileges
enum : UInt8 {
    kioACUserNoSeeFolderMask = 0x01,
    kioACUserNoSeeFilesMask = 0x02,
    kioACUserNoMakeChangesMask = 0x04,
    kioACUserNotOwnerMask = 0x80,
};

// Finder flags of FileInfo and FolderInfo.
enum : UInt16 {
    kIsOnDesk = 0x0001,
    kHasCustomIcon = 0x0400,
    kIsStationery = 0x0800,
    kNameLocked = 0x1000,
    kHasBundle = 0x2000,
    kIsInvisible = 0x4000,
    kIsAlias = 0x8000,
};

// The layout of finderInfo for a file, and for a folder.
struct FileInfo {
    OSType fileType;
    OSType fileCreator;
    UInt16 finderFlags;
    Point location;
    UInt16 reservedField;
};
struct FolderInfo {
    Rect windowBounds;
    UInt16 finderFlags;
    Point location;
    UInt16 reservedField;
};

struct FSCatalogInfo {
    UInt16 nodeFlags;
    UInt8 userPrivileges;
    alignas(4) UInt8 finderInfo[16]; // a FileInfo or a FolderInfo
    UInt8 extFinderInfo[16];         // always zero
    UInt64 dataLogicalSize;
    UInt64 dataPhysicalSize;
};

// Iteration over one folder's items, in the byte order of their names.
using FSIterator = struct OpaqueFSIterator*;
using FSIteratorFlags = OptionBits;
enum : FSIteratorFlags {
    kFSIterateFlat = 0, // the only supported kind
    kFSIterateSubtree = 1,
};

using FSVolumeInfoBitmap = UInt32;
enum : FSVolumeInfoBitmap {
    kFSVolInfoNone = 0x0000,
    kFSVolInfoSizes = 0x0040,
    kFSVolInfoBlocks = 0x0080,
    kFSVolInfoFlags = 0x2000,
    kFSVolInfoFSInfo = 0x4000,
};
enum : UInt16 {
    kFSVolFlagSoftwareLockedMask = 0x8000, // mounted read-only
};
struct FSVolumeInfo {
    UInt64 totalBytes;
    UInt64 freeBytes;
    UInt32 blockSize;
    UInt32 totalBlocks; // saturated at 0xFFFFFFFF
    UInt32 freeBlocks;  // saturated at 0xFFFFFFFF
    UInt16 flags;
    UInt16 signature;    // always 0
    UInt16 filesystemID; // always 0
};

// The reference of the item at the UTF-8 POSIX path (relative paths start at the current
// folder). fnfErr when it does not exist; `isDirectory` may be NULL.
OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory);
// The item's POSIX path, NUL-terminated, in at most `maxPathSize` bytes; errFSBadBuffer when it
// does not fit, errFSBadFSRef for an empty reference.
OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize);

// The catalogue information of `whichInfo` (unrequested fields are left alone), the item's name
// and its parent folder's reference; each output may be NULL. fnfErr when the item is gone.
OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef);

// Creates the file `name` in the folder `parentRef`, with the Finder information of
// `catalogInfo` when `whichInfo` holds kFSCatInfoFinderInfo. dupFNErr when the name exists,
// bdNamErr for an empty name or one holding ':' or NUL, afpAccessDenied without permission.
OSErr FSCreateFileUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                          FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo, FSRef* newRef,
                          FSSpec* newSpec);

// errFSNotAFolder for a file, errFSBadIteratorFlags for kFSIterateSubtree.
OSErr FSOpenIterator(const FSRef* container, FSIteratorFlags iteratorFlags, FSIterator* iterator);
OSErr FSCloseIterator(FSIterator iterator);
// Up to `maximumObjects` further items; errFSNoMoreItems when none is left. Items that vanished
// since the iterator was opened, and items whose names are not UTF-8, are left out. Each array
// may be NULL; `containerChanged` is always false.
OSErr FSGetCatalogInfoBulk(FSIterator iterator, ItemCount maximumObjects, ItemCount* actualObjects,
                           Boolean* containerChanged, FSCatalogInfoBitmap whichInfo,
                           FSCatalogInfo* catalogInfos, FSRef* refs, FSSpec* specs, HFSUniStr255* names);

// Whether the item is an alias file (a symbolic link); `folderFlag` whether the item itself is a
// folder.
OSErr FSIsAliasFile(const FSRef* fileRef, Boolean* aliasFileFlag, Boolean* folderFlag);
// Replaces an alias file's reference by its target's: every link of a chain with
// `resolveAliasChains`, else one. fnfErr for a link whose target does not exist.
OSErr FSResolveAliasFile(FSRef* theRef, Boolean resolveAliasChains, Boolean* targetIsFolder,
                         Boolean* wasAliased);

// A volume by reference number (`volumeIndex` 0) or by index from 1 (`volume`
// kFSInvalidVolumeRefNum); nsvErr when there is no such volume, so an index walk ends with it.
OSErr FSGetVolumeInfo(FSVolumeRefNum volume, ItemCount volumeIndex, FSVolumeRefNum* actualVolume,
                      FSVolumeInfoBitmap whichInfo, FSVolumeInfo* info, HFSUniStr255* volumeName,
                      FSRef* rootDirectory);

// File URLs and references.
CFURLRef CFURLCreateFromFSRef(CFAllocatorRef allocator, const FSRef* fsRef);
Boolean CFURLGetFSRef(CFURLRef url, FSRef* fsRef);
