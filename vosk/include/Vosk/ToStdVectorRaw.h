#pragma once
// toStdVectorRaw: the whole content of a stream's storage as a vector of raw elements, read from
// its beginning whatever the stream's position. Nothing when the stream has no storage, when the
// storage reports no size, a size over `maxBytes` (then `tooLarge`, when given, is set and nothing
// is read) or when fewer bytes than its size can be read. Leaves the storage's position at the end
// of what was read.
#include "Vosk/IStorage.h"
#include "Vosk/Stream.h"

#include <boost/optional.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvo::Vosk {

template <class T>
boost::optional<std::vector<T>> toStdVectorRaw(Stream& stream, size_t maxBytes = SIZE_MAX,
                                               bool* tooLarge = nullptr)
{
    static_assert(sizeof(T) == 1, "toStdVectorRaw reads bytes");
    if (tooLarge)
        *tooLarge = false;
    IStorage* storage = stream.getStorage();
    if (!storage)
        return boost::none;
    storage->seek64(0, IStorage::eSeekEnd);
    const int64_t size = storage->getPos64();
    if (size < 0)
        return boost::none;
    if (static_cast<uint64_t>(size) > maxBytes) {
        if (tooLarge)
            *tooLarge = true;
        return boost::none;
    }
    std::vector<T> bytes(static_cast<size_t>(size));
    storage->seek(0, IStorage::eSeekSet);
    if (stream.readRaw(bytes.data(), bytes.size()) != bytes.size())
        return boost::none;
    return bytes;
}

} // namespace Orvo::Vosk
