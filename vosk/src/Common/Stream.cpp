#include "Vosk/Stream.h"

#include <cstring>

namespace Orvo::Vosk {

Stream::~Stream() = default;

bool Stream::readExactly(void* dst, size_t n)
{
    if (m_pStorage && m_pStorage->read(dst, n) == n)
        return true;
    std::memset(dst, 0, n);
    return false;
}

uint8_t Stream::readU8()
{
    uint8_t value;
    readExactly(&value, 1);
    return value;
}

int8_t Stream::readS8()
{
    return static_cast<int8_t>(readU8());
}

uint16_t Stream::readU16()
{
    uint16_t value;
    readExactly(&value, sizeof value);
    return swaps() ? Endian::swap16(value) : value;
}

uint32_t Stream::readU32()
{
    uint32_t value;
    readExactly(&value, sizeof value);
    return swaps() ? Endian::swap32(value) : value;
}

int32_t Stream::readS32()
{
    return static_cast<int32_t>(readU32());
}

bool Stream::readBoolean()
{
    return readU8() != 0;
}

size_t Stream::readRaw(void* dst, size_t n)
{
    return m_pStorage ? m_pStorage->read(dst, n) : 0;
}

void Stream::writeU32(uint32_t value)
{
    if (swaps())
        value = Endian::swap32(value);
    if (m_pStorage)
        m_pStorage->write(&value, sizeof value);
}

void Stream::writeS32(int32_t value)
{
    writeU32(static_cast<uint32_t>(value));
}

void Stream::writeBoolean(bool value)
{
    const uint8_t byte = value ? 1 : 0;
    if (m_pStorage)
        m_pStorage->write(&byte, 1);
}

} // namespace Orvo::Vosk
