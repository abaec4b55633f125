#pragma once
// NSWorkspace: the shared workspace, its notification centre and the mounted file systems.
//
// The mounted file systems are the layer's mount table (OrvoPlatform/MountTable.h): the
// machine's mounts followed by those that tests mount. For each mount and unmount of that test API
// the workspace posts NSWorkspaceDidMountNotification or NSWorkspaceDidUnmountNotification to its
// own notification centre (not the default centre), with the shared workspace as the object and a
// user info dictionary that holds the mount point under the key "NSDevicePath". The post is
// synchronous, on the thread that mounted or unmounted. The machine's own mount changes are not
// watched and post nothing. Main thread only.
#include <Foundation/NSArray.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSString.h>

extern NSString* const NSWorkspaceDidMountNotification;
extern NSString* const NSWorkspaceDidUnmountNotification;

struct NSWorkspace : NSObject {
    static Class objcClass();

    // Made on first use; never released.
    static NSWorkspace* sharedWorkspace()
    {
        return msg<NSWorkspace*>(objcClass(), OBJC_SELECTOR("sharedWorkspace"));
    }

    // The workspace's own centre; never released.
    NSNotificationCenter* notificationCenter()
    {
        return msg<NSNotificationCenter*>(this, OBJC_SELECTOR("notificationCenter"));
    }

    // The mount points (NSString) of the mounted file systems, each once, in the order of the mount
    // table. Unlike the name says, network shares are listed with the local file systems: tell them
    // apart by the type that getFileSystemInfoForPath answers. Autoreleased.
    NSArray* mountedLocalVolumePaths()
    {
        return msg<NSArray*>(this, OBJC_SELECTOR("mountedLocalVolumePaths"));
    }

    // Facts about the file system that holds the absolute path `fullPath`: the mount whose mount
    // point is the longest prefix of the path by whole components (the latest of several mounts at
    // one point). Any result pointer may be NULL. `type` is the platform's name of the file-system
    // type: "hfs" (hfsplus), "apfs", "msdos" (vfat), "exfat", "ntfs" (ntfs3), "cd9660" (iso9660),
    // "udf", "nfs" (nfs4), "smbfs" (cifs, smb3), "afpfs"; "ufs" for the Unix disk file systems
    // (ext2, ext3, ext4, btrfs, xfs, f2fs, ufs); any other type under the kernel's own name.
    // `description` is the kernel's type name. `unmountable` holds for every mount but the root;
    // `removable` only for test mounts marked removable. NO, and no result written, for nil or a
    // path that is not absolute. Strings are autoreleased.
    BOOL getFileSystemInfoForPath(NSString* fullPath, BOOL* removable, BOOL* writable, BOOL* unmountable,
                                  NSString** description, NSString** type)
    {
        return msg<BOOL>(this,
                         OBJC_SELECTOR("getFileSystemInfoForPath:isRemovable:isWritable:isUnmountable:"
                                       "description:type:"),
                         fullPath, removable, writable, unmountable, description, type);
    }
};
