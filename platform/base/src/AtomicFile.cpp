#include <OrvoPlatform/AtomicFile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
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

    std::string pattern = (folder == "/" ? "" : folder) + "/." + name + ".XXXXXX";
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back('\0');
    // mkostemp creates with O_CREAT | O_EXCL: an existing name, a link among them, is never opened.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return failure("cannot create a temporary file in", folder, errno);

    std::string error;
    if (!writeAll(fd, static_cast<const char*>(bytes), size))
        error = failure("cannot write", temporary.data(), errno);
    else if (::fchmod(fd, mode) != 0)
        error = failure("cannot set the mode of", temporary.data(), errno);
    else if (::fsync(fd) != 0)
        error = failure("cannot flush", temporary.data(), errno);
    if (::close(fd) != 0 && error.empty())
        error = failure("cannot close", temporary.data(), errno);
    if (error.empty() && ::rename(temporary.data(), path.c_str()) != 0)
        error = failure("cannot rename the temporary file to", path, errno);
    if (!error.empty()) {
        ::unlink(temporary.data());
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
