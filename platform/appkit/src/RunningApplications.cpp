#include "OrvoPlatform/RunningApplications.h"

#include <OrvoPlatform/AtomicFile.h>
#include <OrvoPlatform/DisplayBackend.h>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace orvo::platform::appkit {

namespace {

// Says on standard error, once, that a second copy may run: the guard cannot work because of `why`.
void sayGuardOff(const std::string& why)
{
    static bool s_said = false;
    if (s_said)
        return;
    s_said = true;
    std::fprintf(stderr, "This program cannot make sure that it runs only once: %s.\n", why.c_str());
}

std::string failure(const std::string& what, const std::string& path, int error)
{
    return what + " " + path + ": " + std::strerror(error);
}

// The folder `path` opened as a base for the lock folder, -1 with `why` when it is none: it must
// be a folder (a link to one will do) of this user's, in which no one else may make or rename
// names, so that nobody else can take the folders below it first.
int openBase(const std::string& path, std::string& why)
{
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        why = failure("cannot open the folder", path, errno);
    } else if (info.st_uid != geteuid()) {
        why = "the folder " + path + " is another user's";
    } else if ((info.st_mode & 022) != 0) {
        why = "others may write in the folder " + path;
    } else {
        return fd;
    }
    if (fd >= 0)
        close(fd);
    return -1;
}

// The folder `name` in the folder `parent` (at `path`) opened, made with mode 0700 when missing,
// -1 with `why` when it cannot be had. A folder of this user's that others may enter is closed to
// them (mode 0700); a link, anything but a folder, or a folder of someone else's is never used.
int openOwnFolder(int parent, const std::string& path, const char* name, std::string& why)
{
    const std::string folder = path + "/" + name;
    if (mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
        why = failure("cannot create the folder", folder, errno);
        return -1;
    }
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = errno;
    struct stat info {};
    // A link fails the open as a link (ELOOP) or, with O_DIRECTORY, as no folder (ENOTDIR).
    if (fd < 0 && fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
        why = "the folder " + folder + " is a link";
    } else if (fd < 0) {
        why = failure("cannot open the folder", folder, error);
    } else if (fstat(fd, &info) != 0) {
        why = failure("cannot open the folder", folder, errno);
    } else if (info.st_uid != geteuid()) {
        why = "the folder " + folder + " is another user's";
    } else if ((info.st_mode & 077) != 0 && fchmod(fd, 0700) != 0) {
        why = failure("cannot close to others the folder", folder, errno);
    } else {
        return fd;
    }
    if (fd >= 0)
        close(fd);
    return -1;
}

// `base`/orvo/running, and the folder `machine` in it unless that is empty, each made and checked
// as openBase and openOwnFolder say; empty with `why` when it cannot be had.
std::string lockFolderBelow(const std::string& base, const std::string& machine, std::string& why)
{
    int fd = openBase(base, why);
    std::string path = base;
    for (const std::string& name : {std::string("orvo"), std::string("running"), machine}) {
        if (fd < 0 || name.empty())
            break;
        const int below = openOwnFolder(fd, path, name.c_str(), why);
        close(fd);
        fd = below;
        path += "/" + name;
    }
    if (fd < 0)
        return {};
    close(fd);
    return path;
}

// The state folder in the home the password database names for this user, ~/.local/state, made
// with mode 0700 when missing; empty with `why` when there is no such home. Neither HOME nor the XDG
// variables count: they differ between a desktop session, su, sudo, cron and a shell started
// without them, and every copy of the user's must come to the same folder.
std::string homeStateFolder(std::string& why)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    const uid_t user = geteuid();
    if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &result) != 0 || !result || !result->pw_dir ||
        result->pw_dir[0] != '/') {
        why = "the password database names no home folder for user " + std::to_string(user);
        return {};
    }
    const std::string folder = std::string(result->pw_dir) + "/.local/state";
    why = makeFolders(folder, 0700);
    return why.empty() ? folder : std::string();
}

// The name of this machine as one name in a folder: machines that share a home each keep their
// locks apart, as a process id means nothing on another machine.
std::string machineFolderName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0' || name[0] == '.' ||
        std::strchr(name, '/') != nullptr)
        return "localhost";
    return name;
}

bool nameable(const std::string& identifier)
{
    return !identifier.empty() && identifier.front() != '.' && identifier.find('/') == std::string::npos;
}

// More than this is no record of ours.
constexpr size_t kRecordBytes = 256;
constexpr size_t kDisplayNameBytes = 100;

// What this process records of where it shows.
std::string ownRecord()
{
    const display::DisplayBackend* backend = display::installedDisplayBackend();
    const std::string name = backend ? backend->displayName() : std::string();
    return name.empty() ? "no display\n" : "display " + name + "\n";
}

// The record in a copy's file, read as untrusted text.
void readRecord(int fd, RunningCopy& copy)
{
    struct stat info {};
    char bytes[kRecordBytes];
    const ssize_t got =
        fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? pread(fd, bytes, sizeof bytes, 0) : -1;
    if (got <= 0)
        return;
    const std::string text(bytes, static_cast<size_t>(got));
    const size_t end = text.find('\n');
    if (end == std::string::npos)
        return;
    const std::string line = text.substr(0, end);
    const std::string onDisplay = "display ";
    if (line == "no display") {
        copy.shows = RunningCopy::Shows::WithoutScreen;
    } else if (line.compare(0, onDisplay.size(), onDisplay) == 0) {
        const std::string name = line.substr(onDisplay.size());
        const bool plain = std::all_of(name.begin(), name.end(), [](char c) { return c > 0x20 && c < 0x7f; });
        if (plain && !name.empty() && name.size() <= kDisplayNameBytes) {
            copy.shows = RunningCopy::Shows::OnDisplay;
            copy.display = name;
        }
    }
}

// The process id in a lock file's name ("<identifier>.<pid>.lock"), 0 when it names none.
pid_t pidInName(const std::string& name, const std::string& prefix)
{
    if (name.size() <= prefix.size() + 5 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 5, 5, ".lock") != 0)
        return 0;
    const std::string number = name.substr(prefix.size(), name.size() - prefix.size() - 5);
    if (number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return static_cast<pid_t>(std::strtol(number.c_str(), nullptr, 10));
}

std::set<std::string>& registered()
{
    static std::set<std::string> s_registered; // the descriptors stay open until the process ends
    return s_registered;
}

// This process's file for `identifier`, locked for as long as it runs, with its record. Empty
// when it is registered (now or before), else what failed.
std::string registerOwn(const std::string& folder, const std::string& identifier)
{
    if (!registered().insert(identifier).second)
        return {};
    const std::string own = folder + "/" + identifier + "." + std::to_string(getpid()) + ".lock";
    const int fd = open(own.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        const std::string why = failure(fd < 0 ? "cannot create" : "cannot lock", own, error);
        if (fd >= 0)
            close(fd);
        registered().erase(identifier);
        return why;
    }
    const std::string record = ownRecord();
    if (ftruncate(fd, 0) == 0)
        (void)!pwrite(fd, record.data(), record.size(), 0);
    return {};
}

// The lock on "<identifier>.lock" that registering and counting run under, while the object lives;
// not held when the file cannot be opened or locked, which why() then says.
class Guard {
public:
    Guard(const std::string& folder, const std::string& identifier)
    {
        const std::string path = folder + "/" + identifier + ".lock";
        m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) {
            const int error = errno;
            m_why = failure("cannot open", path, error);
            return;
        }
        int locked;
        while ((locked = flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            const int error = errno;
            m_why = failure("cannot lock", path, error);
            close(m_fd);
            m_fd = -1;
        }
    }
    ~Guard()
    {
        if (m_fd >= 0) {
            flock(m_fd, LOCK_UN);
            close(m_fd);
        }
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    bool held() const { return m_fd >= 0; }
    const std::string& why() const { return m_why; }

private:
    std::string m_why;
    int m_fd = -1;
};

// The processes whose lock for `identifier` someone holds, with their records, in ascending pid
// order. A file is removed only when its shared lock was granted, so nobody holds it: it is left
// from a process that ended. One that cannot be looked at (the process is out of descriptors, the
// file system has no locks to give) may be a running copy's, and is counted and kept; so is this
// process's own, once registered. Under the guard.
std::vector<RunningCopy> holders(const std::string& folder, const std::string& identifier)
{
    std::vector<RunningCopy> copies;
    const std::string prefix = identifier + ".";
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return copies;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        RunningCopy copy;
        copy.pid = pidInName(name, prefix);
        if (copy.pid <= 0)
            continue;
        const std::string path = folder + "/" + name;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0 && (errno == ENOENT || errno == ELOOP))
            continue; // gone meanwhile, or a link: no copy's
        const bool own = copy.pid == getpid() && registered().count(identifier) != 0;
        const bool unheld = fd >= 0 && !own && flock(fd, LOCK_SH | LOCK_NB) == 0;
        if (unheld) {
            unlink(path.c_str()); // left from a process that ended
        } else {
            if (fd >= 0)
                readRecord(fd, copy);
            copies.push_back(copy);
        }
        if (fd >= 0)
            close(fd);
    }
    closedir(dir);
    std::sort(copies.begin(), copies.end(),
              [](const RunningCopy& a, const RunningCopy& b) { return a.pid < b.pid; });
    return copies;
}

} // namespace

std::string runningApplicationsFolder()
{
    static const std::string s_folder = [] {
        // Tests give each run a folder of its own in ORVO_RUNNING_BASE.
        std::string why;
        const char* given = std::getenv("ORVO_RUNNING_BASE");
        std::string folder;
        if (given && given[0] == '/') {
            folder = lockFolderBelow(given, "", why);
        } else {
            const std::string state = homeStateFolder(why);
            if (!state.empty())
                folder = lockFolderBelow(state, machineFolderName(), why);
        }
        if (folder.empty())
            sayGuardOff(why);
        return folder;
    }();
    return s_folder;
}

std::vector<pid_t> runningProcessesWithBundleIdentifier(const std::string& identifier,
                                                        const std::string& ownIdentifier)
{
    std::vector<pid_t> processes;
    const std::string folder = runningApplicationsFolder();
    if (folder.empty() || !nameable(identifier))
        return processes;
    const Guard guard(folder, identifier);
    if (!guard.held())
        return processes;
    if (identifier == ownIdentifier)
        registerOwn(folder, identifier);
    for (const RunningCopy& copy : holders(folder, identifier))
        processes.push_back(copy.pid);
    return processes;
}

std::vector<RunningCopy> registerUnlessAnotherRuns(const std::string& identifier)
{
    std::vector<RunningCopy> others;
    const std::string folder = runningApplicationsFolder();
    if (folder.empty() || !nameable(identifier))
        return others;
    const Guard guard(folder, identifier);
    if (!guard.held()) {
        sayGuardOff(guard.why());
        return others;
    }
    for (const RunningCopy& copy : holders(folder, identifier))
        if (copy.pid != getpid())
            others.push_back(copy);
    if (others.empty()) {
        const std::string why = registerOwn(folder, identifier);
        if (!why.empty())
            sayGuardOff(why);
    }
    return others;
}

} // namespace orvo::platform::appkit
