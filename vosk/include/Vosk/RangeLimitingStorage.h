#pragma once
// RangeLimitingStorage: a window of another storage, from an offset over a length (0: no upper
// limit). Positions are relative to the offset. Reads and writes are confined to the window; a read
// does not change the window's own state, a seek takes the state that the inner storage and the new
// position imply.
#include "Vosk/IStorage.h"

namespace Orvo::Vosk {

class RangeLimitingStorage : public IStorage {
public:
    RangeLimitingStorage() = default;
    ~RangeLimitingStorage() override;

    // The window [offset, offset + length) of `inner`, with the inner storage's access mode and
    // state 1; `ownsInner` makes the window delete the inner storage. The position is not moved.
    void init(IStorage* inner, bool ownsInner, uint64_t offset, uint64_t length);

    size_t read(void* dst, size_t n) override;
    size_t write(const void* src, size_t n) override;
    int64_t getPos64() const override;
    void seek64(int64_t off, eSeekMode mode) override;

    IStorage* getInnerStorage() const { return m_pInner; }
    uint64_t getOffset() const { return m_uOffset; }
    uint64_t getLength() const { return m_uLength; }

protected:
    // Drops the inner storage (deleting it when owned) and closes the window.
    void releaseInner();

private:
    // The bytes of a transfer of `n` that fit into the window at the inner position; 0 outside it.
    size_t fitToWindow(size_t n) const;

    IStorage* m_pInner = nullptr;
    bool m_bOwnsInner = false;
    uint64_t m_uOffset = 0;
    uint64_t m_uLength = 0;
};

} // namespace Orvo::Vosk
