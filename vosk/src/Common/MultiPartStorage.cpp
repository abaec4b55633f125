#include "Vosk/MultiPartStorage.h"

namespace Orvo::Vosk {

template <class PartStorage> MultiPartStorage<PartStorage>::~MultiPartStorage() = default;

template <class PartStorage> void MultiPartStorage<PartStorage>::growParts(size_t count)
{
    if (m_collParts.size() < count)
        m_collParts.resize(count);
}

template <class PartStorage> void MultiPartStorage<PartStorage>::closePart(int index)
{
    if (partAt(index))
        m_collParts[index].reset();
}

template <class PartStorage> void MultiPartStorage<PartStorage>::close()
{
    m_collParts.clear();
    m_iCurrentPart = -1;
    m_iCurrentOffset = 0;
    m_eAccessMode = eAccessNone;
    m_iState = eStateClosed;
}

template <class PartStorage> void MultiPartStorage<PartStorage>::flush()
{
    if (PartStorage* part = partAt(m_iCurrentPart)) {
        part->flush();
        m_bSizesChanged = true;
    }
}

template <class PartStorage> int64_t MultiPartStorage<PartStorage>::getCurrentStorageSize()
{
    int64_t total = 0;
    for (int i = 0; i < getPartCount(); ++i)
        total += getPartSize(i);
    m_bSizesChanged = false;
    return total;
}

template <class PartStorage>
int64_t MultiPartStorage<PartStorage>::getMaximumPartSizeForCurrentMode(int index)
{
    return isWriting() ? m_iMaxPartSize : getPartSize(index);
}

template <class PartStorage> int64_t MultiPartStorage<PartStorage>::getPartSize(int index)
{
    PartStorage* part = partAt(index);
    if (!part)
        return 0;
    if (m_bSizesChanged)
        part->flush();
    return part->getSize();
}

template <class PartStorage> int64_t MultiPartStorage<PartStorage>::getPartOffset(int index)
{
    int64_t offset = 0;
    for (int i = 0; i < index; ++i)
        offset += getPartSize(i);
    return offset;
}

template <class PartStorage> bool MultiPartStorage<PartStorage>::openPartStorageAt(int index)
{
    if (index >= 0 && index < getPartCount()) {
        if (!m_collParts[index] && !openPart(index)) {
            closePart(index);
            m_iCurrentPart = 0;
            m_iCurrentOffset = 0;
            m_iState = eStateError;
            return false;
        }
        m_iCurrentPart = index;
        m_iCurrentOffset = getPartOffset(index);
        PartStorage* part = m_collParts[index].get();
        part->seek64(0, eSeekSet);
        return part->getState() == eStateGood || part->getState() == eStateEndOfFile;
    }
    return isWriting() && index >= 0 && openPart(index);
}

template <class PartStorage>
bool MultiPartStorage<PartStorage>::selectPart(int index, int64_t partStart, int64_t posInPart)
{
    PartStorage* part = partAt(index);
    if (!part && !openPart(index))
        return false;
    part = partAt(index);
    if (!part)
        return false;
    m_iCurrentPart = index;
    m_iCurrentOffset = partStart;
    part->seek64(posInPart, eSeekSet);
    return part->getState() != eStateError;
}

template <class PartStorage> size_t MultiPartStorage<PartStorage>::read(void* dst, size_t n)
{
    if (m_iCurrentPart < 0 && !openPartStorageAt(0)) {
        m_iCurrentPart = -1;
        m_iState = eStateError;
        return 0;
    }
    unsigned char* out = static_cast<unsigned char*>(dst);
    size_t total = 0;
    for (;;) {
        if (m_iCurrentPart >= getPartCount())
            return total;
        PartStorage* part = partAt(m_iCurrentPart);
        if (!part && !openPartStorageAt(m_iCurrentPart)) {
            m_iCurrentPart = -1;
            m_iState = eStateError;
            return total;
        }
        part = partAt(m_iCurrentPart);
        const int64_t posInPart = part->getPos64();
        if (posInPart < 0) {
            m_iState = eStateError;
            return total;
        }
        const int64_t left = getPartSize(m_iCurrentPart) - posInPart;
        const uint64_t available = left > 0 ? static_cast<uint64_t>(left) : 0;
        const size_t rest = n - total;
        if (available >= rest) {
            const size_t got = part->read(out + total, rest);
            total += got;
            m_iState = got == rest ? eStateEndOfFile : eStateError;
            return total;
        }
        if (available == 0) {
            // This part is used up: the stream goes on in the next part when there is one.
            if (m_iCurrentPart + 1 < getPartCount()) {
                if (!openPartStorageAt(m_iCurrentPart + 1)) {
                    m_iCurrentPart = -1;
                    m_iState = eStateError;
                    return total;
                }
                continue;
            }
            m_iState = eStateEndOfFile;
            return total;
        }
        const size_t want = static_cast<size_t>(available);
        const size_t got = part->read(out + total, want);
        total += got;
        if (got < want) {
            m_iState = eStateError;
            return total;
        }
        if (!openPartStorageAt(m_iCurrentPart + 1)) {
            m_iCurrentPart = -1;
            m_iState = eStateError;
            return total;
        }
    }
}

template <class PartStorage> size_t MultiPartStorage<PartStorage>::write(const void* src, size_t n)
{
    if (m_iCurrentPart < 0 && !openPartStorageAt(0)) {
        m_iState = eStateError;
        return 0;
    }
    if (n == 0) {
        m_iState = eStateError;
        return 0;
    }
    const unsigned char* in = static_cast<const unsigned char*>(src);
    size_t total = 0;
    for (;;) {
        PartStorage* part = partAt(m_iCurrentPart);
        if (!part && !openPartStorageAt(m_iCurrentPart)) {
            m_iCurrentPart = -1;
            m_iState = eStateError;
            return 0;
        }
        part = partAt(m_iCurrentPart);
        const int64_t posInPart = part->getPos64();
        const int64_t room = posInPart < 0 ? 0 : getMaximumPartSizeForCurrentMode(m_iCurrentPart) - posInPart;
        const size_t rest = n - total;
        if (room > 0 && static_cast<uint64_t>(room) >= rest) {
            total += part->write(in + total, rest);
            m_bSizesChanged = true;
            m_iState = total ? eStateGood : eStateError;
            return total;
        }
        if (room <= 0 && posInPart == 0) {
            // A part that takes no bytes at its start: going on would make parts without end.
            m_iState = eStateError;
            return total;
        }
        if (room > 0) {
            const size_t want = static_cast<size_t>(room);
            const size_t written = part->write(in + total, want);
            total += written;
            m_bSizesChanged = true;
            if (written < want) {
                m_iState = eStateError;
                return total;
            }
        }
        if (!openPartStorageAt(m_iCurrentPart + 1)) {
            m_iCurrentPart = -1;
            m_iState = eStateError;
            return 0;
        }
    }
}

template <class PartStorage> int64_t MultiPartStorage<PartStorage>::getPos64() const
{
    if (m_iCurrentPart < 0) {
        m_iState = eStateError;
        return -1;
    }
    const PartStorage* part = partAt(m_iCurrentPart);
    if (!part)
        return 0;
    const int64_t posInPart = part->getPos64();
    if (posInPart < 0) {
        m_iState = eStateError;
        return -1;
    }
    return m_iCurrentOffset + posInPart;
}

template <class PartStorage> void MultiPartStorage<PartStorage>::seek64(int64_t off, eSeekMode mode)
{
    int64_t target;
    switch (mode) {
    case eSeekSet:
        target = off;
        break;
    case eSeekCur: {
        const int64_t pos = getPos64();
        if (__builtin_add_overflow(pos < 0 ? 0 : pos, off, &target)) {
            m_iState = eStateError;
            return;
        }
        break;
    }
    case eSeekEnd:
        if (__builtin_sub_overflow(getCurrentStorageSize(), off, &target)) {
            m_iState = eStateError;
            return;
        }
        break;
    default:
        return;
    }
    if (target < 0) {
        m_iState = eStateError;
        return;
    }
    if (target == 0) {
        if (!openPartStorageAt(0)) {
            m_iState = eStateError;
            return;
        }
    } else {
        int64_t partStart = 0;
        for (int i = 0;; ++i) {
            if (i >= getPartCount() && !isWriting()) {
                m_iCurrentPart = -1;
                m_iState = eStateError;
                return;
            }
            if (!partAt(i) && !openPart(i)) {
                m_iState = eStateError;
                return;
            }
            const int64_t size = getPartSize(i);
            if (size <= 0) {
                m_iState = eStateError;
                return;
            }
            const int64_t partEnd = partStart + size;
            bool placed;
            if (partEnd > target)
                placed = selectPart(i, partStart, target - partStart);
            else if (partEnd == target)
                placed =
                    i + 1 < getPartCount() ? selectPart(i + 1, partEnd, 0) : selectPart(i, partStart, size);
            else {
                partStart = partEnd;
                continue;
            }
            if (!placed) {
                m_iState = eStateError;
                return;
            }
            break;
        }
    }
    if (m_iState == eStateClosed || m_iState == eStateError)
        m_iState = eStateGood;
}

template class MultiPartStorage<FileStorage>;

} // namespace Orvo::Vosk
