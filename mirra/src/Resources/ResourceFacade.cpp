/*
 * Finds resources by type and number, first in a global in-memory map and then in the resource
 * storage. An entry in the map hides a stored resource with the same type and number. mapResource
 * serves stored resources alone, so a caller that gets null from it can still try getResource.
 */
#include <Mirra/ResourceFacade.h>

#include <Vosk/MappedFile.h>
#include <Vosk/MemoryStorage.h>
#include <Vosk/MemoryStream.h>
#include <Vosk/ResourceStream.h>

namespace Orvo::Mirra {

ResourceMap g_theResourceMap;

uint32_t ResourceMap::typeKey(const char* type)
{
    return Vosk::ResourceStorage::resourceTypeOf(type);
}

namespace {

// The in-memory map's entry of the resource; null when it has none.
const ResourceMap::ResEntry* lentEntry(unsigned id, const char* type)
{
    // Leaves before the type key is worked out when nothing has been put into the map.
    if (g_theResourceMap.m_mapTypes.empty())
        return nullptr;
    auto inner = g_theResourceMap.m_mapTypes.find(ResourceMap::typeKey(type));
    if (inner == g_theResourceMap.m_mapTypes.end() || !inner->second)
        return nullptr;
    auto entry = inner->second->find(id);
    return entry == inner->second->end() ? nullptr : &entry->second;
}

} // namespace

Vosk::Stream* ResourceFacade::getResource(unsigned id, const char* type, Vosk::Endian::eByteOrder order)
{
    if (const ResourceMap::ResEntry* entry = lentEntry(id, type)) {
        auto* stream = new Vosk::MemoryStream();
        // The cast drops const to fit the parameter; the storage is opened for reading.
        stream->getMemoryStorage().init(Vosk::IStorage::eAccessRead, const_cast<void*>(entry->data),
                                        entry->size);
        stream->setByteOrder(order);
        return stream;
    }
    auto* stream = new Vosk::ResourceStream();
    // A stream that fails to initialise is deleted here; one that is returned belongs to the
    // caller.
    if (!stream->init(nullptr, id, type)) {
        delete stream;
        return nullptr;
    }
    stream->setByteOrder(order);
    return stream;
}

std::shared_ptr<const Vosk::MappedFile> ResourceFacade::mapResource(unsigned id, const char* type)
{
    // The entry's bytes are in memory already, with no file to map.
    if (lentEntry(id, type))
        return nullptr;
    return Vosk::ResourceStorage::map(nullptr, id, type);
}

void ResourceFacade::clearResourceMap()
{
    g_theResourceMap.m_mapTypes.clear();
}

} // namespace Orvo::Mirra
