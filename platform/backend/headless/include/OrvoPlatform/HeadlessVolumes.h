#pragma once
// The mount table that the layer's workspace (AppKit's NSWorkspace) reports: the machine's own
// mounts, read from /proc/self/mountinfo at each call, followed by the file systems that tests
// mount here. Test mounts exist only in this process; nothing on the machine is mounted.
//
// Each mount and unmount of the test API calls the change handler (which NSWorkspace installs to
// post its mount and unmount notifications) from inside the call, on the calling thread, after the
// table has changed. The layer does not watch the machine's mount table: its changes are seen at
// the next call, without a notification. Main thread only.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::platform::headless {

// One mounted file system.
struct MountedFileSystem {
    std::string mountPoint; // absolute POSIX path
    std::string source;     // what is mounted: a device ("/dev/sdb1"), a share ("//host/share"), ...
    std::string type;       // the kernel's type name: "vfat", "ext4", "cifs", "iso9660", ...
    bool readOnly = false;
    bool removable = false; // known for test mounts only; the machine's read as false
};

class HeadlessVolumes {
public:
    using ChangeHandler = std::function<void(const MountedFileSystem& fs, bool mounted)>;

    static HeadlessVolumes& shared();

    // The machine's mounts in mount-table order, then the test mounts in the order they were made.
    std::vector<MountedFileSystem> mountedFileSystems() const;
    // Replaces the handler; an empty one removes it.
    void setChangeHandler(ChangeHandler handler) { m_changeHandler = std::move(handler); }

    // --- Test API
    // Mounts `fs` over whatever is mounted at its mount point and calls the change handler. False,
    // changing nothing, when the mount point is not an absolute path.
    bool mount(MountedFileSystem fs);
    // Unmounts the latest test mount at `mountPoint` (compared byte for byte) and calls the change
    // handler with it. False when no test mount is there; the machine's mounts cannot be unmounted.
    bool unmount(const std::string& mountPoint);
    // Unmounts every test mount at once, calling no handler.
    void reset() { m_collTestMounts.clear(); }

private:
    std::vector<MountedFileSystem> m_collTestMounts;
    ChangeHandler m_changeHandler;
};

// The mounts described by the text of a mountinfo file (proc(5)), in its order. Fields are
// separated by single spaces; the mount point and the source have their octal escapes ("\040" for a
// space) decoded. A line is left out when it lacks a field or the " - " separator, when its mount
// point is not absolute, or when a decoded field holds a NUL or is longer than 4096 bytes. At most
// the first 65536 lines and 4 MiB of text are read.
std::vector<MountedFileSystem> parseMountInfo(std::string_view text);

} // namespace orvo::platform::headless
