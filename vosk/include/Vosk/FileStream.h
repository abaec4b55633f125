#pragma once
// FileStream: a stream over a file storage of its own (the default target), which also carries a
// container-item storage for items inside container files: a caller that opens the item storage
// points the stream at it with setStorage. Destroying the stream closes both.
#include "Vosk/FileContainerItemStorage.h"
#include "Vosk/FileStorage.h"
#include "Vosk/Stream.h"

namespace Orvo::Vosk {

template <class StreamType> class FileStreamBase : public StreamType {
public:
    FileStreamBase() { StreamType::setStorage(&m_fileStorage); }

    FileStorage& getFileStorage() { return m_fileStorage; }
    FileContainerItemStorage& getContainerItemStorage() { return m_itemStorage; }

private:
    FileStorage m_fileStorage;
    FileContainerItemStorage m_itemStorage;
};

class FileStream : public FileStreamBase<Stream> {
public:
    FileStream() = default;
};

} // namespace Orvo::Vosk
