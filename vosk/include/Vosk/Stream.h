#pragma once
// Stream: typed reads and writes over a storage (not owned), in a selectable byte order,
// little-endian by default.
//
// A read asks the storage for exactly the value's width; when fewer bytes arrive the value is 0
// (false for a boolean) and the storage's own state tells what happened.
#include "Vosk/Endian.h"
#include "Vosk/IStorage.h"

#include <cstddef>
#include <cstdint>

namespace Orvo::Vosk {

class Stream {
public:
    explicit Stream(IStorage* storage = nullptr) : m_pStorage(storage) {}
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    virtual ~Stream();

    void setStorage(IStorage* storage) { m_pStorage = storage; }
    IStorage* getStorage() const { return m_pStorage; }
    void setByteOrder(Endian::eByteOrder order) { m_eByteOrder = order; }
    Endian::eByteOrder getByteOrder() const { return m_eByteOrder; }

    uint8_t readU8();
    int8_t readS8();
    uint16_t readU16();
    uint32_t readU32();
    int32_t readS32();
    // One byte; non-zero is true.
    bool readBoolean();
    // The storage's read; 0 without a storage.
    size_t readRaw(void* dst, size_t n);

    void writeU32(uint32_t value);
    void writeS32(int32_t value);
    // One byte, 0 or 1.
    void writeBoolean(bool value);

private:
    // Reads exactly `n` bytes; false (and `dst` zeroed) when fewer arrive.
    bool readExactly(void* dst, size_t n);
    bool swaps() const { return m_eByteOrder != Endian::eLittleEndian; }

    IStorage* m_pStorage;
    Endian::eByteOrder m_eByteOrder = Endian::eLittleEndian;
};

} // namespace Orvo::Vosk
