#include "Vosk/RangeLimitingStorage.h"

#include <limits>

namespace Orvo::Vosk {

RangeLimitingStorage::~RangeLimitingStorage()
{
    releaseInner();
}

void RangeLimitingStorage::releaseInner()
{
    if (m_bOwnsInner)
        delete m_pInner;
    m_pInner = nullptr;
    m_bOwnsInner = false;
    m_uOffset = 0;
    m_uLength = 0;
    m_eAccessMode = eAccessNone;
    m_iState = eStateClosed;
}

void RangeLimitingStorage::init(IStorage* inner, bool ownsInner, uint64_t offset, uint64_t length)
{
    if (inner != m_pInner)
        releaseInner();
    m_pInner = inner;
    m_bOwnsInner = ownsInner;
    m_uOffset = offset;
    m_uLength = length;
    m_eAccessMode = inner ? inner->getAccessMode() : eAccessNone;
    m_iState = inner ? eStateGood : eStateClosed;
}

size_t RangeLimitingStorage::fitToWindow(size_t n) const
{
    if (!m_uLength)
        return n;
    const int64_t p = m_pInner->getPos64();
    if (p < 0 || static_cast<uint64_t>(p) < m_uOffset || static_cast<uint64_t>(p) - m_uOffset > m_uLength)
        return 0;
    const uint64_t left = m_uLength - (static_cast<uint64_t>(p) - m_uOffset);
    return n > left ? static_cast<size_t>(left) : n;
}

size_t RangeLimitingStorage::read(void* dst, size_t n)
{
    if (!canTransfer() || !m_pInner)
        return 0;
    n = fitToWindow(n);
    return n ? m_pInner->read(dst, n) : 0;
}

size_t RangeLimitingStorage::write(const void* src, size_t n)
{
    if (!canTransfer() || !m_pInner)
        return 0;
    n = fitToWindow(n);
    return n ? m_pInner->write(src, n) : 0;
}

int64_t RangeLimitingStorage::getPos64() const
{
    if (!m_pInner)
        return -1;
    const int64_t p = m_pInner->getPos64();
    if (p < 0 || static_cast<uint64_t>(p) < m_uOffset)
        return -1;
    if (m_uLength && static_cast<uint64_t>(p) - m_uOffset > m_uLength)
        return -1;
    return static_cast<int64_t>(static_cast<uint64_t>(p) - m_uOffset);
}

void RangeLimitingStorage::seek64(int64_t off, eSeekMode mode)
{
    if (!m_pInner)
        return;
    if (off < 0 && mode != eSeekCur) {
        m_iState = eStateError;
        return;
    }
    constexpr uint64_t maxPos = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    switch (mode) {
    case eSeekSet:
        if (static_cast<uint64_t>(off) > maxPos - m_uOffset) {
            m_iState = eStateError;
            return;
        }
        m_pInner->seek64(static_cast<int64_t>(m_uOffset + static_cast<uint64_t>(off)), eSeekSet);
        break;
    case eSeekCur:
        m_pInner->seek64(off, eSeekCur);
        break;
    case eSeekEnd:
        if (!m_uLength) {
            m_pInner->seek64(off, eSeekEnd);
            break;
        }
        // A positive offset counts back from the window's end.
        if (static_cast<uint64_t>(off) > m_uLength || m_uOffset + m_uLength > maxPos) {
            m_iState = eStateError;
            return;
        }
        m_pInner->seek64(static_cast<int64_t>(m_uOffset + m_uLength - static_cast<uint64_t>(off)), eSeekSet);
        break;
    default:
        break;
    }
    const int innerState = m_pInner->getState();
    if (innerState != eStateGood) {
        m_iState = innerState;
        return;
    }
    const int64_t p = m_pInner->getPos64();
    if (p < 0 || static_cast<uint64_t>(p) < m_uOffset ||
        (m_uLength && static_cast<uint64_t>(p) - m_uOffset > m_uLength))
        m_iState = eStateError;
    else if (m_uLength && static_cast<uint64_t>(p) - m_uOffset == m_uLength)
        m_iState = eStateEndOfFile;
    else
        m_iState = eStateGood;
}

} // namespace Orvo::Vosk
