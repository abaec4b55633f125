#include "Vosk/MappedFile.h"

#include <cstdint>
#include <sys/mman.h>
#include <sys/stat.h>

namespace Orvo::Vosk {

std::shared_ptr<const MappedFile> MappedFile::map(int fd, size_t maxBytes, bool* tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
        return nullptr;
    if (static_cast<uintmax_t>(info.st_size) > maxBytes) {
        if (tooLarge)
            *tooLarge = true;
        return nullptr;
    }
    const size_t size = static_cast<size_t>(info.st_size);
    if (size == 0) // mmap refuses a length of 0
        return std::unique_ptr<const MappedFile>(new MappedFile(nullptr, 0));
    void* pages = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (pages == MAP_FAILED)
        return nullptr;
    return std::unique_ptr<const MappedFile>(new MappedFile(static_cast<const uint8_t*>(pages), size));
}

MappedFile::~MappedFile()
{
    if (m_pData)
        ::munmap(const_cast<uint8_t*>(m_pData), m_size);
}

} // namespace Orvo::Vosk
