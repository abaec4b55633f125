#include <OrvoPlatform/RegularFile.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace orvo::platform {

int openRegularFile(const std::string& path, struct stat* info)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    else if (const int flags = ::fcntl(fd, F_GETFL);
             flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        error = errno;
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    if (info)
        *info = st;
    return fd;
}

std::FILE* openRegularFileStream(const std::string& path, struct stat* info)
{
    const int fd = openRegularFile(path, info);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

FileRead readRegularFile(const std::string& path, size_t maxBytes, std::string& bytes)
{
    bytes.clear();
    struct stat st;
    const int fd = openRegularFile(path, &st);
    if (fd < 0)
        return FileRead::Unreadable;
    if (static_cast<uintmax_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return FileRead::TooLarge;
    }
    // The size only sizes the buffer; what arrives counts, up to one byte past the cap.
    bytes.resize(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    int error = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, &bytes[got], bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
        if (got == bytes.size() && got <= maxBytes)
            bytes.resize(std::min(maxBytes + 1, bytes.size() * 2));
    }
    ::close(fd);
    if (error != 0 || got > maxBytes) {
        bytes.clear();
        errno = error;
        return error != 0 ? FileRead::Unreadable : FileRead::TooLarge;
    }
    bytes.resize(got);
    return FileRead::Read;
}

} // namespace orvo::platform
