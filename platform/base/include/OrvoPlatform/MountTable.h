#pragma once
// The mount table that the layer's workspace (AppKit's NSWorkspace) reports: the machine's own
// mounts from /proc/self/mountinfo (OrvoPlatform/MountInfo.h), followed by the file systems that
// tests mount here. It lives here, beside the mount-table reader, because it is the layer's view of
// the machine, whichever back-ends run. Test mounts exist only in this process; nothing is mounted
// on the machine.
//
// Each mount and unmount of the test API calls the change handler (which NSWorkspace installs to
// post its mount and unmount notifications) from inside the call, on the calling thread, after the
// table has changed. The layer does not watch the machine's mount table: its changes are seen at
// the next call, without a notification. Main thread only.
#include "OrvoPlatform/MountInfo.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::platform {

// One mounted file system: a mount-table entry, and whether its medium can be removed.
struct MountedFileSystem : MountEntry {
    bool removable = false; // known for test mounts only; the machine's read as false
};

class MountTable {
public:
    using ChangeHandler = std::function<void(const MountedFileSystem& fs, bool mounted)>;

    static MountTable& shared();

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
    // The machine's mounts (platform/base's mount table, read again when it changed).
    std::vector<MountedFileSystem> machineMounts() const;

    std::vector<MountedFileSystem> m_collTestMounts;
    ChangeHandler m_changeHandler;
};

} // namespace orvo::platform
