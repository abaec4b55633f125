#pragma once
// MultiPartStorage: one byte stream with 64-bit positions over a sequence of part storages
// (part 0, part 1, ...). A position lies in the first part whose cumulative end exceeds it; the end
// of a part is the start of the next one when there is one. Parts open lazily, when a read or a
// seek reaches them; the derived class says how a part is opened and where a position lies.
#include "Vosk/FileStorage.h"
#include "Vosk/IStorage.h"

#include <limits>
#include <memory>
#include <vector>

namespace Orvo::Vosk {

template <class PartStorage> class MultiPartStorage : public IStorage {
public:
    MultiPartStorage() = default;
    ~MultiPartStorage() override;

    // True while the storage has part slots.
    bool isOpen() const override { return !m_collParts.empty(); }
    // Reads across part boundaries. A read that gets all its bytes leaves state 2 (end of file) and a
    // short one state 3; a read that runs past the last part leaves no current part.
    size_t read(void* dst, size_t n) override;
    // Writes across part boundaries, starting a new part where the maximum part size is reached.
    size_t write(const void* src, size_t n) override;
    // The current part's position plus its offset; 0 when the current slot is empty; -1 and state 3
    // when there is no current part.
    int64_t getPos64() const override;
    // Mode 2 counts a positive `off` back from the end. A target beyond the end sets state 3 and
    // leaves no current part.
    void seek64(int64_t off, eSeekMode mode) override;

    virtual bool openPart(int index) = 0;
    // Deletes the part's storage and empties its slot.
    virtual void closePart(int index);
    virtual void close();
    virtual void flush();
    // The sum of all part sizes; clears the sizes-changed flag.
    virtual int64_t getCurrentStorageSize();
    virtual int64_t getMaxAllowedStorageSize() const { return m_iMaxStorageSize; }
    virtual void setMaxAllowedStorageSize(int64_t size) { m_iMaxStorageSize = size; }
    virtual int64_t getMaxAllowedPartSize() const { return m_iMaxPartSize; }
    virtual void setMaxAllowedPartSize(int64_t size) { m_iMaxPartSize = size; }
    virtual int64_t getMaxAllowedPartCount() const { return m_iMaxPartCount; }
    virtual void setMaxAllowedPartCount(int64_t count) { m_iMaxPartCount = count; }
    // The part that holds `pos` and the part's start in the stream.
    virtual bool getPartIndexForPosition(int64_t pos, int64_t& index, int64_t& partStart) = 0;
    // The maximum part size while writing, the part's size while reading.
    virtual int64_t getMaximumPartSizeForCurrentMode(int index);
    // 0 for a missing slot; a written part is flushed first to take its size.
    virtual int64_t getPartSize(int index);
    // The sum of the sizes of the parts before `index`.
    virtual int64_t getPartOffset(int index);

    // The number of part slots.
    int getPartCount() const { return static_cast<int>(m_collParts.size()); }
    int getCurrentPart() const { return m_iCurrentPart; }

protected:
    bool isWriting() const { return (m_eAccessMode & eAccessWrite) != 0; }
    // Makes part `index` current at its start, opening it when its slot is empty.
    bool openPartStorageAt(int index);
    // Grows the part list to `count` slots (it never shrinks here).
    void growParts(size_t count);
    PartStorage* partAt(int index) const
    {
        return index >= 0 && static_cast<size_t>(index) < m_collParts.size() ? m_collParts[index].get()
                                                                             : nullptr;
    }

    std::vector<std::unique_ptr<PartStorage>> m_collParts;
    int64_t m_iMaxStorageSize = std::numeric_limits<int64_t>::max();
    int64_t m_iMaxPartCount = std::numeric_limits<int64_t>::max();
    int64_t m_iMaxPartSize = std::numeric_limits<int64_t>::max();
    int64_t m_iCurrentOffset = 0; // of the current part in the stream
    int m_iCurrentPart = -1;      // -1: none
    bool m_bSizesChanged = false;

private:
    // Makes part `index` current at `posInPart`, `partStart` being its offset in the stream.
    bool selectPart(int index, int64_t partStart, int64_t posInPart);
};

extern template class MultiPartStorage<FileStorage>;

} // namespace Orvo::Vosk
