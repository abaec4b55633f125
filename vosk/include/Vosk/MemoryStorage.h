#pragma once
// MemoryStorage: a storage over bytes in memory.
//
// `init` makes a window on the caller's bytes, which must outlive the storage; it never grows.
// `initGrowable` makes an empty buffer of the storage's own that writes grow by a step or a factor.
#include "Vosk/IStorage.h"

namespace Orvo::Vosk {

class MemoryStorage : public IStorage {
public:
    MemoryStorage() = default;
    ~MemoryStorage() override;

    // A window on `length` bytes at `data`, position 0, state 1. Always true.
    bool init(eAccessMode mode, void* data, size_t length);
    // An empty buffer of the storage's own that writes grow: to a multiple of `growthStep` when it is
    // not 0, else by `growthFactor` times the length, repeatedly. Always true.
    bool initGrowable(eAccessMode mode, uint64_t growthStep, float growthFactor);

    size_t read(void* dst, size_t n) override;
    size_t write(const void* src, size_t n) override;
    int64_t getPos64() const override;
    void seek64(int64_t off, eSeekMode mode) override;

    const unsigned char* getData() const { return m_pData; }
    uint64_t getLength() const { return m_uLength; }

private:
    void release();
    // Makes room for `needed` bytes; false when the buffer may not grow.
    bool grow(uint64_t needed);
    void setStateAfterTransfer();

    bool m_bOwnsBuffer = false;
    unsigned char* m_pData = nullptr;
    uint64_t m_uLength = 0;
    uint64_t m_uGrowthStep = 0;
    float m_fGrowthFactor = 0.0f;
    uint64_t m_uPosition = 0;
};

} // namespace Orvo::Vosk
