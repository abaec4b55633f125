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
    std::string mountPoint; // absolute POSIX path, octal escapes decoded
    bool readOnly = false;  // the mount options begin with "ro"
};

// The entries of a mountinfo text, in its order. Lines with fewer than six fields are skipped;
// escapes (\040 for a space) are decoded; nothing is read past the text.
std::vector<MountEntry> parseMountInfo(std::string_view text);

struct MountSnapshot {
    std::vector<MountEntry> entries;
    uint64_t generation = 0; // grows by one each time the table is read again
};

// The current table (empty when /proc/self/mountinfo cannot be read) and its generation, so that
// callers can keep what they derive from it until the generation changes.
MountSnapshot currentMounts();

} // namespace orvo::platform
