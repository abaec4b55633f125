#pragma once
// MemoryStream: a stream over a memory storage of its own, closed and empty until the caller
// initialises it (getMemoryStorage().init(...)).
#include "Vosk/MemoryStorage.h"
#include "Vosk/Stream.h"

namespace Orvo::Vosk {

template <class StreamType> class MemoryStreamBase : public StreamType {
public:
    MemoryStreamBase() { StreamType::setStorage(&m_memoryStorage); }

    MemoryStorage& getMemoryStorage() { return m_memoryStorage; }

private:
    MemoryStorage m_memoryStorage;
};

class MemoryStream : public MemoryStreamBase<Stream> {
public:
    MemoryStream() = default;
};

} // namespace Orvo::Vosk
