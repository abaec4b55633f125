#pragma once
// FileStorage: a storage over one file of the file system, opened through stdio, optionally with
// an exclusive flock held until it is closed.
#include "Vosk/FileName.h"
#include "Vosk/IStorage.h"

#include <cstdio>
#include <memory>

namespace Orvo::Vosk {

class MappedFile;

class FileStorage : public IStorage {
public:
    FileStorage() = default;
    // Closes the file when it is open.
    ~FileStorage() override;

    // Opens `name` for reading (mode 1), writing (mode 2: a file of kind 1 with a file type, created
    // and truncated) or both (mode 3: created when missing). A failed open or lock leaves state 3 and
    // no file. An open storage is closed first.
    bool open(const FileName& name, eAccessMode mode, eLockingMode lock);
    void close();

    size_t read(void* dst, size_t n) override;
    size_t write(const void* src, size_t n) override;
    int64_t getPos64() const override;
    // Relative seeks only in states 1 and 2; modes above 2 are ignored. Success turns state 0 or 3
    // into 1 and keeps state 2.
    void seek64(int64_t off, eSeekMode mode) override;

    // Writes buffered bytes to the file and takes its size anew; false when that fails.
    bool flush();
    // The whole file mapped (MappedFile::map) while the storage is open for reading; null
    // otherwise, or when it holds more than `maxBytes` (then `tooLarge`, when given, is set).
    std::shared_ptr<const MappedFile> map(size_t maxBytes, bool* tooLarge = nullptr) const;
    // The size of the file, taken when it was opened and by flush; 0 while closed.
    int64_t getSize() const { return m_iSize; }
    const FileName& getName() const { return m_name; }

private:
    // The size of the open file from its descriptor; 0 when that fails.
    int64_t sizeOfOpenFile() const;

    FileName m_name;
    FILE* m_pFile = nullptr;
    int64_t m_iSize = 0;
    bool m_bLocked = false;
};

} // namespace Orvo::Vosk
