#include "Vosk/FileContainerItemStorage.h"

#include <limits>

namespace Orvo::Vosk {

FileContainerItemStorage::~FileContainerItemStorage()
{
    releaseInner();
}

bool FileContainerItemStorage::open(const FileName& name, eAccessMode mode, eLockingMode lock)
{
    releaseInner();
    m_pContainer.reset();

    auto container = std::make_unique<FileContainerStorage>();
    container->setLockingMode(lock);
    if (!container->open(name, mode, false, std::numeric_limits<int64_t>::max()))
        return false;
    const FileContainerParser::tContentParseInfo* item = container->getOpenedContentInfo();
    if (!item || item->uLength == 0 ||
        item->uDataStart > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return false;
    container->seek64(static_cast<int64_t>(item->uDataStart), eSeekSet);
    if (container->getState() != eStateGood && container->getState() != eStateEndOfFile)
        return false;
    init(container.get(), false, item->uDataStart, item->uLength);
    const int64_t pos = container->getPos64();
    if (pos < 0 || static_cast<uint64_t>(pos) < item->uDataStart ||
        static_cast<uint64_t>(pos) - item->uDataStart >= item->uLength) {
        releaseInner();
        return false;
    }
    m_pContainer = std::move(container);
    return true;
}

} // namespace Orvo::Vosk
