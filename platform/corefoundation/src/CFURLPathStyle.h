#pragma once
// File-system path styles of CFURL: conversion between a path written in a style and the POSIX
// path (UTF-8 bytes) that a file URL carries. Supported: kCFURLPOSIXPathStyle and the colon
// style kCFURLHFSPathStyle; other styles fail.
//
// The colon style names a volume first, then each folder followed by ':'.
//
//   Volumes. The root file system "/" is the volume kRootVolumeName ("File System", the same on
//   every machine, so that stored colon paths stay valid across machines). Every mount of
//   /proc/self/mountinfo whose mount point lies strictly below /media, /run/media or /mnt (where
//   removable and extra disks are mounted) is a further volume, named after the last component
//   of its mount point. Other mounts (/home on its own partition, /proc, /sys, ...) are folders
//   of the root volume. Names are unique regardless of letter case and Unicode normalisation:
//   the root comes first, then mounts in mountinfo order, and a mount whose name is taken is
//   not a volume (its files are reached through the volume that holds its mount point). The
//   colon form of a volume's mount point is its name, so a volume list (the file manager's
//   volume walk) is currentVolumes() in order, and a mount point whose colon form, with ':'
//   removed, names none of them is no volume.
//
//   POSIX -> colon. The volume is the one whose mount point is the longest prefix (by whole
//   components) of the path; each component after the mount point follows, joined by ':'. A
//   path that ends in '/' (a directory URL) gives a trailing ':', so the volume itself is "Name"
//   or "Name:". Inside names ':' becomes '/'. Repeated '/' count as one; "." and ".."
//   components and relative paths have no colon form. Names keep their bytes (NFD stays NFD).
//
//   colon -> POSIX. Text before the first ':' is a volume name, matched exactly, else ignoring
//   letter case and normalisation; an unknown volume fails. A text without ':' is the volume of
//   that name if there is one, else a file in the current folder; a text that begins with ':'
//   is relative to the current folder. Inside names '/' becomes ':'. Empty components (other
//   than the leading and the trailing ':'), "." and ".." components and NUL fail. A trailing
//   ':' gives a trailing '/'. A name with non-ASCII characters that does not exist byte for
//   byte but matches exactly one entry of its folder under canonical equivalence (NFC against
//   NFD) takes that entry's bytes, so that colon paths normalised to form C still reach files
//   named in form D.
//
//   /                        <-> File System           (a directory URL: File System:)
//   /tmp/a b/x.txt           <-> File System:tmp:a b:x.txt
//   /tmp/dir/                <-> File System:tmp:dir:  (a directory URL)
//   /tmp/a:b                 <-> File System:tmp:a/b
//   /media/u/USB Stick/a     <-> USB Stick:a
//   /mnt/data:1/x            <-> data/1:x
//   :a:b                      -> <current folder>/a/b
#include <CoreFoundation/CFURL.h>

#include <string>
#include <string_view>
#include <vector>

namespace orvo::platform::cf::pathstyle {

// The POSIX path of `path`; false when the style is not supported or `path` is not valid in it.
bool toPOSIX(CFStringRef path, CFURLPathStyle style, std::string& posix);

// The absolute POSIX path `posix` (decoded bytes) written in `style`; `isDirectory` tells the
// colon style to end the path with ':'. NULL when the style is not supported or the path has no
// form in it.
CFStringRef fromPOSIX(const std::string& posix, bool isDirectory, CFURLPathStyle style);

// The colon style on its own, against a given volume table.

inline constexpr const char kRootVolumeName[] = "File System";

struct Volume {
    std::string name;       // colon-style name, UTF-8
    std::string mountPoint; // absolute POSIX path, no trailing '/' but for "/"
};

// The volumes of mountinfo text, root first (rules above).
std::vector<Volume> volumesFromMountInfo(std::string_view mountInfo);
// The volumes of this process's mount table; re-read when the table changes. Any thread.
std::vector<Volume> currentVolumes();

bool colonToPOSIX(const std::string& colon, const std::vector<Volume>& volumes, std::string& posix);
bool posixToColon(const std::string& posix, bool isDirectory, const std::vector<Volume>& volumes,
                  std::string& colon);

} // namespace orvo::platform::cf::pathstyle
