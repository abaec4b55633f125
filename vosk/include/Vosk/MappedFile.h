#pragma once
// MappedFile: the whole content of a regular file as a private, read-only mapping, released with
// the object: a reader that keeps a file's bytes for as long as it runs holds pages of the file,
// which the system can drop and read again, rather than a copy in the process's own memory.
//
// The pages are read from the file when first touched, so a file that shrinks while it is mapped
// raises SIGBUS at the first touch past its new end. Map only files that nothing changes while the
// program uses them; read any other file whole.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Orvo::Vosk {

class MappedFile {
public:
    // Maps the regular file open at `fd` (the caller keeps the descriptor; the mapping does not
    // need it) when it holds at most `maxBytes`. An empty file is a mapping of no bytes. Null when
    // `fd` is no open regular file or cannot be mapped, or when the file holds more than `maxBytes`
    // (then `tooLarge`, when given, is set).
    static std::shared_ptr<const MappedFile> map(int fd, size_t maxBytes = SIZE_MAX,
                                                 bool* tooLarge = nullptr);

    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    // The first byte; null for an empty file.
    const uint8_t* data() const { return m_pData; }
    size_t size() const { return m_size; }

private:
    MappedFile(const uint8_t* data, size_t size) : m_pData(data), m_size(size) {}

    const uint8_t* m_pData;
    size_t m_size;
};

} // namespace Orvo::Vosk
