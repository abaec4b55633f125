#include "Common/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

FileRead readRegularFile(const std::string& path, size_t maxBytes, std::vector<unsigned char>& bytes)
{
    bytes.clear();
    struct stat st;
    std::FILE* file = openRegularFileStream(path, &st);
    if (!file)
        return FileRead::Unreadable;
    if (static_cast<uintmax_t>(st.st_size) > maxBytes) {
        std::fclose(file);
        return FileRead::TooLarge;
    }
    // The size only sizes the buffer; what arrives counts, up to one byte past the cap.
    bytes.resize(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    for (size_t n;
         got < bytes.size() && (n = std::fread(bytes.data() + got, 1, bytes.size() - got, file)) > 0;) {
        got += n;
        if (got == bytes.size() && got <= maxBytes)
            bytes.resize(std::min(maxBytes + 1, bytes.size() * 2));
    }
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    bytes.resize(got);
    if (failed) {
        bytes.clear();
        errno = error;
        return FileRead::Unreadable;
    }
    if (got > maxBytes) {
        bytes.clear();
        return FileRead::TooLarge;
    }
    return FileRead::Read;
}

} // namespace Orvo::Vosk
