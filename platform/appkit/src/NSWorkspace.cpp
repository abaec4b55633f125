// NSWorkspace: a notification centre of its own and the layer's mount table.
#include <AppKit/NSWorkspace.h>
#include <Foundation/FoundationSupport.h>
#include <OrvoPlatform/MountTable.h>

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDictionary.h>
#include <objc/builtin.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

// Implements the workspace object on top of the layer's mount table. The first request for the
// shared workspace creates it and then registers a handler with the table; from then on a reported
// mount or unmount becomes a notification on the workspace's own centre, with the mount point as
// user info. The two queries take a fresh list from the table on each call and keep nothing
// between calls. The functions are plain C++ and become Objective-C methods in the class block at
// the end.
NSString* const NSWorkspaceDidMountNotification = NSSTR("NSWorkspaceDidMountNotification");
NSString* const NSWorkspaceDidUnmountNotification = NSSTR("NSWorkspaceDidUnmountNotification");

namespace {

using orvo::platform::MountedFileSystem;
using orvo::platform::MountTable;
using orvo::platform::foundation::Strong;

struct NSWorkspaceState {
    Strong<NSNotificationCenter> center;
};

NSWorkspace* g_pSharedWorkspace = nullptr;

// The platform's names of the kernel's file-system types; other types keep their own name.
struct TypeName {
    const char* kernel;
    const char* platform;
};
// The search takes the first row whose kernel name matches exactly, so a second row for the same
// kernel name would have no effect. Several kernel names may share one platform name: ext4, xfs
// and btrfs all give "ufs".
constexpr TypeName kTypeNames[] = {
    {"hfsplus", "hfs"}, {"hfs", "hfs"},   {"apfs", "apfs"},  {"vfat", "msdos"},     {"msdos", "msdos"},
    {"exfat", "exfat"}, {"ntfs", "ntfs"}, {"ntfs3", "ntfs"}, {"iso9660", "cd9660"}, {"udf", "udf"},
    {"nfs", "nfs"},     {"nfs4", "nfs"},  {"cifs", "smbfs"}, {"smb3", "smbfs"},     {"smbfs", "smbfs"},
    {"afpfs", "afpfs"}, {"ufs", "ufs"},   {"ext2", "ufs"},   {"ext3", "ufs"},       {"ext4", "ufs"},
    {"btrfs", "ufs"},   {"xfs", "ufs"},   {"f2fs", "ufs"},
};

std::string platformTypeName(const std::string& kernelType)
{
    for (const TypeName& name : kTypeNames) {
        if (kernelType == name.kernel)
            return name.platform;
    }
    return kernelType;
}

// A new string of UTF-8 text; NULL when the bytes are not UTF-8.
CFStringRef createString(const std::string& utf8)
{
    // The caller owns the result and must release it. The final false says that the bytes carry no
    // byte order mark.
    return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(utf8.data()),
                                   static_cast<CFIndex>(utf8.size()), kCFStringEncodingUTF8, false);
}

// An autoreleased string of UTF-8 text; nil when the bytes are not UTF-8.
NSString* autoreleasedString(const std::string& utf8)
{
    CFStringRef string = createString(utf8);
    // CFAutorelease must not be given NULL, hence the test.
    return string ? (NSString*)CFAutorelease(string) : nil;
}

// Whether the mount point is the path or one of its folders.
bool holds(const std::string& mountPoint, std::string_view path)
{
    // The root needs its own case: for "/home" the character after the one-character prefix is
    // 'h', not '/', so the test below would refuse it.
    if (mountPoint == "/")
        return true;
    // The prefix must end at a component boundary: "/mnt/usb" holds "/mnt/usb/a" but not
    // "/mnt/usb2". A path shorter than the mount point already fails the comparison, so the index
    // stays in range.
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

void postChange(const MountedFileSystem& fs, bool mounted)
{
    CFStringRef path = createString(fs.mountPoint);
    if (!path || !g_pSharedWorkspace) {
        if (path)
            CFRelease(path);
        return;
    }
    const void* keys[] = {CFSTR("NSDevicePath")};
    const void* values[] = {path};
    CFDictionaryRef userInfo =
        CFDictionaryCreate(kCFAllocatorDefault, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                           &kCFTypeDictionaryValueCallBacks);
    // The dictionary's value callbacks have retained the path, so this reference can go.
    CFRelease(path);
    g_pSharedWorkspace->notificationCenter()->postNotificationName(
        mounted ? NSWorkspaceDidMountNotification : NSWorkspaceDidUnmountNotification, g_pSharedWorkspace,
        (id)userInfo);
    CFRelease(userInfo);
}

NSWorkspace* sharedWorkspace(Class cls, SEL)
{
    if (!g_pSharedWorkspace) {
        // The global is set before the handler is registered, because postChange drops a change
        // while there is no shared workspace.
        g_pSharedWorkspace = msg<NSWorkspace*>(msg<id>(cls, OBJC_SELECTOR("alloc")), OBJC_SELECTOR("init"));
        MountTable::shared().setChangeHandler(&postChange);
    }
    return g_pSharedWorkspace;
}

NSWorkspace* init(NSWorkspace* self, SEL op)
{
    self = msgSuper<NSWorkspace*>(objc_getClass("NSWorkspace"), self, op);
    if (self) {
        id center = msg<id>(NSNotificationCenter::objcClass(), OBJC_SELECTOR("alloc"));
        // Every instance gets a centre here, but mount changes are posted only to that of the
        // shared workspace.
        objc::stateOf<NSWorkspaceState>(self).center.adopt(
            msg<NSNotificationCenter*>(center, OBJC_SELECTOR("init")));
    }
    return self;
}

NSNotificationCenter* notificationCenter(NSWorkspace* self, SEL)
{
    return objc::stateOf<NSWorkspaceState>(self).center;
}

NSArray* mountedLocalVolumePaths(NSWorkspace*, SEL)
{
    std::vector<std::string> mountPoints;
    for (const MountedFileSystem& fs : MountTable::shared().mountedFileSystems()) {
        // A mount point listed more than once is reported once, at its first position in the
        // table.
        if (std::find(mountPoints.begin(), mountPoints.end(), fs.mountPoint) == mountPoints.end())
            mountPoints.push_back(fs.mountPoint);
    }
    CFMutableArrayRef paths = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    for (const std::string& mountPoint : mountPoints) {
        // A mount point that is not UTF-8 is left out, as NULL cannot go into an array with these
        // callbacks.
        if (CFStringRef path = createString(mountPoint)) {
            CFArrayAppendValue(paths, path);
            CFRelease(path);
        }
    }
    return (NSArray*)CFAutorelease(paths);
}

BOOL getFileSystemInfoForPath(NSWorkspace*, SEL, NSString* fullPath, BOOL* removable, BOOL* writable,
                              BOOL* unmountable, NSString** description, NSString** type)
{
    const char* utf8 = fullPath ? fullPath->UTF8String() : nullptr;
    // A nil, empty or relative path gives NO and leaves the output arguments untouched.
    if (!utf8 || utf8[0] != '/')
        return NO;
    const std::string_view path(utf8);
    const std::vector<MountedFileSystem> mounts = MountTable::shared().mountedFileSystems();
    const MountedFileSystem* holder = nullptr;
    for (const MountedFileSystem& fs : mounts) {
        // The longest matching mount point wins: with "/" and "/media/usb" mounted,
        // "/media/usb/a.txt" belongs to the second. Because of >=, the later of two entries with
        // the same mount point is taken. The holder points into mounts, which must therefore
        // outlive it.
        if (holds(fs.mountPoint, path) && (!holder || fs.mountPoint.size() >= holder->mountPoint.size()))
            holder = &fs;
    }
    // The root is mounted even where the table does not say so (a table that cannot be read).
    const MountedFileSystem root{"/", "", "", false, false};
    if (!holder)
        holder = &root;
    if (removable)
        *removable = holder->removable ? YES : NO;
    if (writable)
        *writable = holder->readOnly ? NO : YES;
    if (unmountable)
        *unmountable = holder->mountPoint != "/" ? YES : NO;
    // The description is the kernel's own type name, while the type below is translated: an ext4
    // volume gives "ext4" and "ufs". Each output is optional.
    if (description)
        *description = autoreleasedString(holder->type);
    if (type)
        *type = autoreleasedString(platformTypeName(holder->type));
    return YES;
}

} // namespace

OBJC_BUILTIN_CLASS(NSWorkspace, NSObject, NSWorkspaceState)
{
    objc::addClassMethod(cls, sel("sharedWorkspace"), &sharedWorkspace);
    objc::addMethod(cls, sel("init"), &init);
    objc::addMethod(cls, sel("notificationCenter"), &notificationCenter);
    objc::addMethod(cls, sel("mountedLocalVolumePaths"), &mountedLocalVolumePaths);
    // The selector's six parts must stay in the order of the function's parameters after self and
    // the selector, since arguments are passed by position.
    objc::addMethod(cls,
                    sel("getFileSystemInfoForPath:isRemovable:isWritable:isUnmountable:description:type:"),
                    &getFileSystemInfoForPath);
}
