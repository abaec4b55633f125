#include "Vosk/MemoryStorage.h"

#include <cstring>
#include <limits>

namespace Orvo::Vosk {

MemoryStorage::~MemoryStorage()
{
    release();
}

void MemoryStorage::release()
{
    if (m_bOwnsBuffer)
        delete[] m_pData;
    m_pData = nullptr;
    m_bOwnsBuffer = false;
    m_uLength = 0;
    m_uGrowthStep = 0;
    m_fGrowthFactor = 0.0f;
    m_uPosition = 0;
}

bool MemoryStorage::init(eAccessMode mode, void* data, size_t length)
{
    release();
    m_pData = static_cast<unsigned char*>(data);
    m_uLength = length;
    m_eAccessMode = mode;
    m_iState = eStateGood;
    return true;
}

bool MemoryStorage::initGrowable(eAccessMode mode, uint64_t growthStep, float growthFactor)
{
    release();
    m_bOwnsBuffer = true;
    m_uGrowthStep = growthStep;
    m_fGrowthFactor = growthFactor;
    m_eAccessMode = mode;
    m_iState = eStateGood;
    return true;
}

void MemoryStorage::setStateAfterTransfer()
{
    if (m_uPosition == m_uLength && m_iState != eStateClosed && m_iState != eStateError)
        m_iState = eStateEndOfFile;
}

size_t MemoryStorage::read(void* dst, size_t n)
{
    if (!canTransfer())
        return 0;
    if (n > m_uLength - m_uPosition) {
        m_iState = eStateError;
        n = static_cast<size_t>(m_uLength - m_uPosition);
    }
    if (n)
        std::memcpy(dst, m_pData + m_uPosition, n);
    m_uPosition += n;
    setStateAfterTransfer();
    return n;
}

bool MemoryStorage::grow(uint64_t needed)
{
    if (!m_bOwnsBuffer)
        return false;
    uint64_t newLength;
    if (m_uGrowthStep) {
        if (needed > std::numeric_limits<uint64_t>::max() - (m_uGrowthStep - 1))
            return false;
        newLength = (needed + m_uGrowthStep - 1) / m_uGrowthStep * m_uGrowthStep;
    } else if (m_fGrowthFactor > 0.0f) {
        newLength = m_uLength;
        while (newLength < needed) {
            // The step is the length times the factor, truncated to 32 bits. Where that is 0 (an empty
            // buffer, or length times factor below 1) the loop would never end: take the needed size.
            const double step = static_cast<double>(newLength) * m_fGrowthFactor;
            const uint64_t increment = step >= 4294967296.0 ? 0xFFFFFFFFu : static_cast<uint64_t>(step);
            if (increment == 0 || newLength > std::numeric_limits<uint64_t>::max() - increment) {
                newLength = needed;
                break;
            }
            newLength += increment;
        }
    } else {
        return false;
    }
    if (newLength > std::numeric_limits<size_t>::max())
        return false;
    unsigned char* newData = new unsigned char[static_cast<size_t>(newLength)];
    if (m_uPosition)
        std::memcpy(newData, m_pData, static_cast<size_t>(m_uPosition));
    delete[] m_pData;
    m_pData = newData;
    m_uLength = newLength;
    m_iState = eStateGood;
    return true;
}

size_t MemoryStorage::write(const void* src, size_t n)
{
    if (!canTransfer())
        return 0;
    if (n > m_uLength - m_uPosition && !grow(m_uPosition + n)) {
        m_iState = eStateError;
        n = static_cast<size_t>(m_uLength - m_uPosition);
    }
    if (n)
        std::memcpy(m_pData + m_uPosition, src, n);
    m_uPosition += n;
    setStateAfterTransfer();
    return n;
}

int64_t MemoryStorage::getPos64() const
{
    return isOpen() ? static_cast<int64_t>(m_uPosition) : -1;
}

void MemoryStorage::seek64(int64_t off, eSeekMode mode)
{
    // A closed storage has no position to move.
    if (m_iState == eStateClosed)
        return;
    int64_t base;
    switch (mode) {
    case eSeekSet:
        base = 0;
        break;
    case eSeekCur:
        if (!canTransfer())
            return;
        base = static_cast<int64_t>(m_uPosition);
        break;
    case eSeekEnd:
        base = static_cast<int64_t>(m_uLength);
        break;
    default:
        base = static_cast<int64_t>(m_uPosition);
        off = 0;
        break;
    }
    int64_t target;
    if (__builtin_add_overflow(base, off, &target) || target < 0 ||
        static_cast<uint64_t>(target) > m_uLength) {
        m_iState = eStateError;
        return;
    }
    m_uPosition = static_cast<uint64_t>(target);
    m_iState = m_uPosition == m_uLength ? eStateEndOfFile : eStateGood;
}

} // namespace Orvo::Vosk
