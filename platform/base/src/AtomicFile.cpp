#include <OrvoPlatform/AtomicFile.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvo::platform {

namespace {

std::string failure(const std::string& what, const std::string& path, int error)
{
    return what + " " + path + ": " + std::strerror(error);
}

bool writeAll(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The age after which a temporary of ours is taken for one a crash left behind: a write takes far
// less, so a live writer's temporary (another copy of the program) is never removed.
constexpr time_t kStaleAfterSeconds = 60;

// What a temporary's name holds after `.<name>`, before its six unique letters: no user names a
// file so, so the sweep below never takes a file of the user's (`.<name>.backup`) for one of ours.
constexpr char kTemporaryMark[] = ".orvo-tmp-";
constexpr size_t kUniqueLetters = 6;

// The pattern of the temporaries of `name` in `folder`, its last kUniqueLetters letters to be
// replaced.
std::string temporaryPattern(const std::string& folder, const std::string& name)
{
    return (folder == "/" ? "" : folder) + "/." + name + kTemporaryMark + std::string(kUniqueLetters, 'X');
}

// Whether `entry` is the name of a temporary of `name`: `.<name>.orvo-tmp-` and six letters or
// digits, as mkostemp and linkUnnamed make them.
bool isTemporaryOf(const char* entry, const std::string& name)
{
    const std::string prefix = "." + name + kTemporaryMark;
    if (std::strncmp(entry, prefix.c_str(), prefix.size()) != 0)
        return false;
    const char* unique = entry + prefix.size();
    size_t n = 0;
    for (; unique[n] != '\0'; ++n)
        if (!std::isalnum(static_cast<unsigned char>(unique[n])))
            return false;
    return n == kUniqueLetters;
}

// Removes the temporaries of `name` that a crashed write left: regular files of this user, older
// than kStaleAfterSeconds. Links, others' files and any file without the mark are left alone
// (also temporaries `.<name>.XXXXXX` of earlier versions, which cannot be told from a user's
// file); nothing is followed. A folder that cannot be listed is left as it is.
void removeStaleTemporaries(const std::string& folder, const std::string& name)
{
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    DIR* dir = ::fdopendir(folderFd);
    if (!dir) {
        ::close(folderFd);
        return;
    }
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryOf(entry->d_name, name))
            continue;
        struct stat st;
        if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid() && now - st.st_mtime > kStaleAfterSeconds)
            ::unlinkat(folderFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// Gives the unnamed temporary `fd` a unique name made from `pattern` (its last kUniqueLetters
// characters replaced); false with errno set when it cannot have one.
bool linkUnnamed(int fd, const std::string& pattern, std::string& named)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string source = "/proc/self/fd/" + std::to_string(fd);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        named = pattern;
        for (size_t i = named.size() - kUniqueLetters; i < named.size(); ++i)
            named[i] = kLetters[random() % (sizeof kLetters - 1)];
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    named.clear();
    return false;
}

// Says `warning` on standard error unless one was said for `folder` before.
void warnOnce(const std::string& folder, const std::string& warning)
{
    static std::mutex s_mutex;
    static auto* s_warned = new std::set<std::string>;
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_warned->insert(folder).second)
        std::fprintf(stderr, "Files: the file is written, but %s\n", warning.c_str());
}

} // namespace

std::string writeFileAtomically(const std::string& path, const void* bytes, size_t size, mode_t mode)
{
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty())
        return failure("cannot write", path, EISDIR);

    removeStaleTemporaries(folder, name);
    const std::string pattern = temporaryPattern(folder, name);
    // A temporary without a name where the file system offers one, so that a crash while it is
    // written leaves nothing behind; it is named only to be renamed over `path`, through /proc
    // (without /proc, as in some sandboxes, it could not be named).
    std::string temporary;
    int fd = ::access("/proc/self/fd", X_OK) == 0
                 ? ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)
                 : -1;
    if (fd < 0) {
        // mkostemp creates with O_CREAT | O_EXCL: an existing name, a link among them, is never
        // opened.
        std::vector<char> unique(pattern.begin(), pattern.end());
        unique.push_back('\0');
        fd = ::mkostemp(unique.data(), O_CLOEXEC);
        if (fd < 0)
            return failure("cannot create a temporary file in", folder, errno);
        temporary = unique.data();
    }
    const std::string shown = temporary.empty() ? pattern : temporary;

    std::string error;
    if (!writeAll(fd, static_cast<const char*>(bytes), size))
        error = failure("cannot write", shown, errno);
    else if (::fchmod(fd, mode) != 0)
        error = failure("cannot set the mode of", shown, errno);
    else if (::fsync(fd) != 0)
        error = failure("cannot flush", shown, errno);
    if (error.empty() && temporary.empty() && !linkUnnamed(fd, pattern, temporary))
        error = failure("cannot name the temporary file in", folder, errno);
    if (::close(fd) != 0 && error.empty())
        error = failure("cannot close", shown, errno);
    if (error.empty() && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = failure("cannot rename the temporary file to", path, errno);
    if (!error.empty()) {
        if (!temporary.empty())
            ::unlink(temporary.c_str());
        return error;
    }

    // The rename lasts a crash only once the folder is on disk too; a file system that cannot
    // flush a folder (EINVAL) has nothing to flush. The file is written either way: a folder that
    // cannot be opened (no read permission) or flushed is said, once per folder, and is no failure.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        warnOnce(folder, failure("cannot open the folder", folder, errno));
        return {};
    }
    if (::fsync(folderFd) != 0 && errno != EINVAL)
        warnOnce(folder, failure("cannot flush the folder", folder, errno));
    ::close(folderFd);
    return {};
}

std::string keepFileAside(const std::string& path, std::string& error)
{
    constexpr int kNames = 100;
    for (int i = 0; i < kNames; ++i) {
        const std::string aside = path + ".bak" + (i == 0 ? std::string() : "." + std::to_string(i));
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno == EEXIST)
            continue;
        // File systems without a rename that never replaces: a link cannot be made over a name
        // either.
        if (errno != EINVAL && errno != ENOSYS) {
            error = failure("cannot move", path, errno);
            return {};
        }
        if (::link(path.c_str(), aside.c_str()) != 0) {
            if (errno == EEXIST)
                continue;
            error = failure("cannot move", path, errno);
            return {};
        }
        if (::unlink(path.c_str()) != 0) {
            error = failure("cannot move", path, errno);
            ::unlink(aside.c_str());
            return {};
        }
        return aside;
    }
    error = "no free name to keep " + path + " aside (" + path + ".bak to " + path + ".bak." +
            std::to_string(kNames - 1) + " are taken)";
    return {};
}

std::string makeFolders(const std::string& folder, mode_t mode)
{
    if (folder.empty())
        return failure("cannot create the folder", folder, ENOENT);
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? std::string() : failure("cannot create the folder", folder, ENOTDIR);
    const size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        std::string above = makeFolders(folder.substr(0, slash), mode);
        if (!above.empty())
            return above;
    }
    if (::mkdir(folder.c_str(), mode) == 0)
        return {};
    const int error = errno;
    if (error == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return {};
    return failure("cannot create the folder", folder, error);
}

} // namespace orvo::platform
