#pragma once
// The mounted file systems of this process, from /proc/self/mountinfo: the one reader that the
// volume views of the layer (CFURL's colon path style, the File Manager's volumes, NSWorkspace)
// build on. The table is read again only when the kernel reports a mount change (POLLPRI on the
// open file), so asking often is cheap. Thread-safe.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::platform {

struct MountEntry {
    std::string mountPoint; // absolute POSIX path
    std::string source;     // what is mounted: a device ("/dev/sdb1"), a share ("//host/share"), ...
    std::string type;       // the kernel's type name: "vfat", "ext4", "cifs", "iso9660", ...
    bool readOnly = false;  // "ro" among the mount's or the file system's options
};

// The mounts described by the text of a mountinfo file (proc(5)), in its order. Fields are
// separated by single spaces; the mount point and the source have their octal escapes ("\040" for a
// space) decoded. A line is left out when it lacks a field or the " - " separator, when its mount
// point is not absolute, or when a decoded field holds a NUL or is longer than 4096 bytes. At most
// the first 65536 lines and 4 MiB of text are read.
std::vector<MountEntry> parseMountInfo(std::string_view text);

struct MountSnapshot {
    std::vector<MountEntry> entries;
    uint64_t generation = 0; // grows by one each time the table is read again
};

// The current table (empty when /proc/self/mountinfo cannot be read) and its generation, so that
// callers can keep what they derive from it until the generation changes.
MountSnapshot currentMounts();

} // namespace orvo::platform
