// Reading the machine's mount table: the fields of a mountinfo line, octal escapes and the limits
// that keep a hostile or broken table from doing harm.
#include <OrvoPlatform/MountInfo.h>
#include <OrvoPlatform/MountTable.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using orvo::platform::MountedFileSystem;
using orvo::platform::MountEntry;
using orvo::platform::MountTable;
using orvo::platform::parseMountInfo;

struct LineCase {
    const char* line;
    bool kept;
    const char* mountPoint;
    const char* source;
    const char* type;
    bool readOnly;
};

class MountInfoLine : public testing::TestWithParam<LineCase> {};

TEST_P(MountInfoLine, IsParsedOrLeftOut)
{
    const LineCase& c = GetParam();
    const std::vector<MountEntry> mounts = parseMountInfo(c.line);
    ASSERT_EQ(mounts.size(), c.kept ? 1u : 0u) << c.line;
    if (!c.kept)
        return;
    EXPECT_EQ(mounts[0].mountPoint, c.mountPoint);
    EXPECT_EQ(mounts[0].source, c.source);
    EXPECT_EQ(mounts[0].type, c.type);
    EXPECT_EQ(mounts[0].readOnly, c.readOnly);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MountInfoLine,
    testing::Values(
        LineCase{"36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue", true,
                 "/mnt2", "/dev/root", "ext3", false},
        // No optional fields; several of them.
        LineCase{"22 28 0:21 / /proc rw,relatime - proc proc rw", true, "/proc", "proc", "proc", false},
        LineCase{"40 28 8:17 / /media/u/Stick rw shared:5 master:2 propagate_from:1 - vfat /dev/sdb1 rw",
                 true, "/media/u/Stick", "/dev/sdb1", "vfat", false},
        // Read-only in the mount's own options or in the file system's.
        LineCase{"41 28 11:0 / /media/u/CD ro,nosuid - iso9660 /dev/sr0 ro", true, "/media/u/CD", "/dev/sr0",
                 "iso9660", true},
        LineCase{"42 28 8:1 / /mnt/x rw - ext4 /dev/sda1 ro,relatime", true, "/mnt/x", "/dev/sda1", "ext4",
                 true},
        LineCase{"43 28 8:1 / /mnt/y rw,rootcontext - ext4 /dev/sda1 rw,errors=ro", true, "/mnt/y",
                 "/dev/sda1", "ext4", false},
        // Escapes: space, backslash, tab; a backslash that begins no escape stays as it is.
        LineCase{"44 28 8:18 / /media/u/USB\\040Stick\\011x rw - vfat //host/a\\134b rw", true,
                 "/media/u/USB Stick\tx", "//host/a\\b", "vfat", false},
        LineCase{"45 28 8:18 / /mnt/a\\9b\\400\\12 rw - vfat src rw", true, "/mnt/a\\9b\\400\\12", "src",
                 "vfat", false},
        // A decoded NUL, a relative or empty mount point, a missing separator or field.
        LineCase{"46 28 8:18 / /mnt/a\\000b rw - vfat src rw", false, "", "", "", false},
        LineCase{"47 28 8:18 / mnt rw - vfat src rw", false, "", "", "", false},
        LineCase{"48 28 8:18 /  rw - vfat src rw", false, "", "", "", false},
        LineCase{"49 28 8:18 / /mnt/z rw vfat src rw", false, "", "", "", false},
        LineCase{"50 28 8:18 / /mnt/z rw - vfat src", false, "", "", "", false},
        LineCase{"51 28 8:18 / /mnt/z rw -  src rw", false, "", "", "", false},
        LineCase{"", false, "", "", "", false},
        // A "-" among the first six fields is a field, not the separator.
        LineCase{"52 28 8:18 - /mnt/q rw - vfat src rw", true, "/mnt/q", "src", "vfat", false}),
    [](const testing::TestParamInfo<LineCase>& info) { return "Line" + std::to_string(info.index); });

TEST(MountInfo, ReadsEveryLineOfATableInOrder)
{
    const std::vector<MountEntry> mounts = parseMountInfo("1 0 0:1 / / rw - ext4 /dev/vda rw\n"
                                                          "broken line\n"
                                                          "\n"
                                                          "2 1 0:2 / /media/u/A rw - vfat /dev/sdb1 rw\n"
                                                          "3 1 0:3 / /media/u/A rw - cifs //h/s rw");
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].mountPoint, "/");
    EXPECT_EQ(mounts[1].type, "vfat");
    EXPECT_EQ(mounts[2].type, "cifs"); // the last line needs no newline
}

TEST(MountInfo, LongFieldsAndLongTablesAreBounded)
{
    const std::string prefix = "1 0 0:1 / /";
    const std::string suffix = " rw - ext4 src rw\n";
    EXPECT_EQ(parseMountInfo(prefix + std::string(4095, 'a') + suffix).size(), 1u);
    EXPECT_EQ(parseMountInfo(prefix + std::string(4096, 'a') + suffix).size(), 0u);
    // The limit counts decoded bytes: 4095 escapes and the leading '/' fit.
    std::string escaped;
    for (int i = 0; i < 4095; ++i)
        escaped += "\\040";
    EXPECT_EQ(parseMountInfo(prefix + escaped + suffix).size(), 1u);

    std::string table;
    const std::string line = "1 0 0:1 / /m rw - ext4 src rw\n";
    for (int i = 0; i < 65537; ++i)
        table += line;
    EXPECT_EQ(parseMountInfo(table).size(), 65536u);

    // Beyond 4 MiB nothing more is read, even a line that started before the limit.
    const std::string longLine = "1 0 0:1 / /" + std::string(4000, 'b') + suffix;
    std::string big;
    while (big.size() + longLine.size() <= (4u << 20))
        big += longLine;
    const size_t whole = big.size() / longLine.size();
    big += longLine;
    EXPECT_EQ(parseMountInfo(big).size(), whole);
}

TEST(MountInfo, TheMachinesTableHasAnAbsoluteMountPointInEachEntry)
{
    const std::vector<MountedFileSystem> table = orvo::platform::MountTable::shared().mountedFileSystems();
    ASSERT_FALSE(table.empty()) << "no machine is without a root file system";
    for (const MountedFileSystem& fs : table) {
        ASSERT_FALSE(fs.mountPoint.empty());
        EXPECT_EQ(fs.mountPoint[0], '/');
        EXPECT_FALSE(fs.type.empty()) << fs.mountPoint;
    }
}

// In a child process with mount and user namespaces of its own (skipped where the machine allows
// none), a mount and an unmount show in the next table that is read.
TEST(MountInfo, TheMachinesMountChangesShowInTheNextTable)
{
    char folder[] = "/tmp/orvo-mount-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(folder, resolved), nullptr);
    const std::string mountPoint = resolved; // as the mount table writes it

    constexpr int kNoNamespaces = 77;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            _exit(kNoNamespaces);
        const auto write = [](const char* file, const std::string& text) {
            int fd = open(file, O_WRONLY);
            bool written =
                fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0)
                close(fd);
            return written;
        };
        write("/proc/self/setgroups", "deny");
        if (!write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            _exit(kNoNamespaces);

        MountTable volumes; // its table is this process's
        const auto mountedHere = [&] {
            const std::vector<MountedFileSystem> mounts = volumes.mountedFileSystems();
            return std::any_of(mounts.begin(), mounts.end(), [&](const MountedFileSystem& mounted) {
                return mounted.mountPoint == mountPoint && mounted.type == "tmpfs";
            });
        };
        if (mountedHere())
            _exit(1);
        if (mount("orvo-test", mountPoint.c_str(), "tmpfs", 0, nullptr) != 0)
            _exit(kNoNamespaces);
        if (!mountedHere())
            _exit(2);
        if (umount(mountPoint.c_str()) != 0 || mountedHere())
            _exit(3);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    rmdir(folder);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoNamespaces)
        GTEST_SKIP() << "no user and mount namespaces here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: mounted before, 2: mount not seen, 3: unmount not seen";
}

} // namespace
