#pragma once
// ResourceStream: a stream over a resource storage of its own, empty until init finds a resource.
#include "Vosk/ResourceStorage.h"
#include "Vosk/Stream.h"

namespace Orvo::Vosk {

class ResourceStream : public Stream {
public:
    ResourceStream() : Stream(nullptr) { setStorage(&m_resourceStorage); }

    bool init(void* bundle, unsigned id, const char* type)
    {
        return m_resourceStorage.init(bundle, id, type);
    }
    bool init(void* bundle, const char* name, const char* type)
    {
        return m_resourceStorage.init(bundle, name, type);
    }

    ResourceStorage& getResourceStorage() { return m_resourceStorage; }

private:
    ResourceStorage m_resourceStorage;
};

} // namespace Orvo::Vosk
