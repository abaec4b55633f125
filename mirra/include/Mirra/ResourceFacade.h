#pragma once
// ResourceFacade: embedded resources, addressed by a four-character type and a number, as
// readable streams: from the in-memory resource map when it holds the resource, else from the
// current bundle's resource map (Vosk::ResourceStream). The program itself never fills the
// in-memory map; the benchmarks, which run from no bundle, lend it the default font. Main thread
// only.
#include <Vosk/Endian.h>

#include <cstdint>
#include <map>
#include <memory>

namespace Orvo::Vosk {
class MappedFile;
class Stream;
} // namespace Orvo::Vosk

namespace Orvo::Mirra {

class ResourceMap {
public:
    struct ResEntry {
        const void* data = nullptr; // not owned
        size_t size = 0;
    };
    using tInnerMap = std::map<uint32_t, ResEntry>;

    // The type key: the four characters big-endian, the first one in the top byte ("TTFd" is
    // 0x54544664); a shorter text is filled with zero bytes.
    static uint32_t typeKey(const char* type);

    std::map<uint32_t, std::unique_ptr<tInnerMap>> m_mapTypes;
};

extern ResourceMap g_theResourceMap;

class ResourceFacade {
public:
    // A new stream (the caller's) at the start of the resource, reading in `order`; null when
    // neither map has it.
    static Vosk::Stream* getResource(unsigned id, const char* type, Vosk::Endian::eByteOrder order);
    // The resource mapped from its file, for a reader that keeps its bytes: when the current
    // bundle's resource map holds it and the in-memory map does not. Null otherwise, and when the
    // file cannot be mapped; getResource then reads it as it finds it.
    static std::shared_ptr<const Vosk::MappedFile> mapResource(unsigned id, const char* type);
    // Frees every inner map and empties the map.
    static void clearResourceMap();
};

} // namespace Orvo::Mirra
