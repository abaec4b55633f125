#include "Common/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Orvo::Vosk {

std::FILE* openRegularFileStream(const std::string& path, struct stat* info)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    int error = 0;
    std::FILE* file = nullptr;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    else if (const int flags = ::fcntl(fd, F_GETFL);
             flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        error = errno;
    else if (!(file = ::fdopen(fd, "rb")))
        error = errno;
    if (error != 0) {
        ::close(fd);
        errno = error;
        return nullptr;
    }
    if (info)
        *info = st;
    return file;
}

} // namespace Orvo::Vosk
