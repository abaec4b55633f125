#include "OrvoPlatform/RunningApplications.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>

namespace orvo::platform::appkit {

namespace {

// A folder of the user's own: made with mode 0700 when missing; refused when it is a link, not a
// folder, someone else's, or open to others.
bool ownFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 077) == 0;
}

bool nameable(const std::string& identifier)
{
    return !identifier.empty() && identifier.front() != '.' && identifier.find('/') == std::string::npos;
}

// Whether someone holds the lock of the file (an open that fails counts as not held).
bool lockHeld(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

std::set<std::string>& registered()
{
    static std::set<std::string> s_registered; // the descriptors stay open until the process ends
    return s_registered;
}

} // namespace

std::string runningApplicationsFolder()
{
    static const std::string s_folder = [] {
        std::string base;
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime && runtime[0] == '/')
            base = std::string(runtime) + "/orvo";
        else
            base = "/tmp/orvo-" + std::to_string(getuid());
        if (!ownFolder(base) || !ownFolder(base + "/running"))
            return std::string();
        return base + "/running";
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
    const int guard =
        open((folder + "/" + identifier + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (guard < 0)
        return processes;
    flock(guard, LOCK_EX);

    if (identifier == ownIdentifier && registered().insert(identifier).second) {
        const std::string own = folder + "/" + identifier + "." + std::to_string(getpid()) + ".lock";
        int fd = open(own.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0)
            registered().erase(identifier);
    }

    const std::string prefix = identifier + ".";
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() <= prefix.size() + 5 || name.compare(0, prefix.size(), prefix) != 0 ||
                name.compare(name.size() - 5, 5, ".lock") != 0)
                continue;
            const std::string number = name.substr(prefix.size(), name.size() - prefix.size() - 5);
            if (number.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const std::string path = folder + "/" + name;
            if (lockHeld(path))
                processes.push_back(static_cast<pid_t>(std::strtol(number.c_str(), nullptr, 10)));
            else
                unlink(path.c_str()); // left from a process that ended
        }
        closedir(dir);
    }
    flock(guard, LOCK_UN);
    close(guard);
    std::sort(processes.begin(), processes.end());
    return processes;
}

} // namespace orvo::platform::appkit
