#include <Mirra/ResourceFacade.h>

#include <Vosk/MemoryStorage.h>
#include <Vosk/MemoryStream.h>
#include <Vosk/ResourceStream.h>

namespace Orvo::Mirra {

ResourceMap g_theResourceMap;

uint32_t ResourceMap::typeKey(const char* type)
{
    return Vosk::ResourceStorage::resourceTypeOf(type);
}

Vosk::Stream* ResourceFacade::getResource(unsigned id, const char* type, Vosk::Endian::eByteOrder order)
{
    if (!g_theResourceMap.m_mapTypes.empty()) {
        auto inner = g_theResourceMap.m_mapTypes.find(ResourceMap::typeKey(type));
        if (inner != g_theResourceMap.m_mapTypes.end() && inner->second) {
            auto entry = inner->second->find(id);
            if (entry != inner->second->end()) {
                auto* stream = new Vosk::MemoryStream();
                stream->getMemoryStorage().init(Vosk::IStorage::eAccessRead,
                                                const_cast<void*>(entry->second.data), entry->second.size);
                stream->setByteOrder(order);
                return stream;
            }
        }
    }
    auto* stream = new Vosk::ResourceStream();
    if (!stream->init(nullptr, id, type)) {
        delete stream;
        return nullptr;
    }
    stream->setByteOrder(order);
    return stream;
}

void ResourceFacade::clearResourceMap()
{
    g_theResourceMap.m_mapTypes.clear();
}

} // namespace Orvo::Mirra
