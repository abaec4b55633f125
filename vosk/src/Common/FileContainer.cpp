#include "Vosk/FileContainer.h"

#include "Common/FileContainerLayout.h"
#include "Vosk/FileContainerStorage.h"
#include "Vosk/FileStorage.h"

#include <limits>

namespace Orvo::Vosk {

namespace Layout = ContainerLayout;

const char* const FileContainer::INVALID_ENTRY = "/\\/\\";

bool FileContainer::isContainerFile(const FileName& name, std::vector<tMetaHeader>* headers)
{
    FileStorage file;
    if (!file.open(name, IStorage::eAccessRead, IStorage::eLockNone))
        return false;
    tMetaHeader block;
    size_t got = file.read(block.bytes, sizeof block.bytes);
    if (got < sizeof block.bytes)
        return false;
    if (!headers) {
        if (Layout::hasMetaMarker(block.bytes))
            return true;
    } else {
        bool found = false;
        while (got == sizeof block.bytes && Layout::hasMetaMarker(block.bytes)) {
            headers->push_back(block);
            found = true;
            const uint32_t payload = Layout::getU32(block.bytes + Layout::kMetaPayloadSize);
            if (payload > Layout::kMaxPayloadSize)
                return false;
            file.seek64(payload, IStorage::eSeekCur);
            if (file.getState() == IStorage::eStateError)
                return false;
            got = file.read(block.bytes, sizeof block.bytes);
        }
        if (found)
            return true;
    }
    unsigned char toc[Layout::kTocHeaderSizeV1];
    file.seek64(0, IStorage::eSeekSet);
    if (file.read(toc, Layout::kTocHeaderSize) != Layout::kTocHeaderSize)
        return false;
    const size_t rest = Layout::kTocHeaderSizeV1 - Layout::kTocHeaderSize;
    if (Layout::getU32(toc + Layout::kTocVersion) == 1 &&
        file.read(toc + Layout::kTocHeaderSize, rest) != rest)
        return false;
    return Layout::isTocHeader(toc);
}

bool FileContainer::isContainerFileContent(const FileName& name, const std::string& subpath)
{
    FileContainerStorage storage;
    return storage.open(FileName(name), IStorage::eAccessRead, false, std::numeric_limits<int64_t>::max()) &&
           storage.openContentFromSubpath(subpath, 0xFFFFFFFFu);
}

} // namespace Orvo::Vosk
