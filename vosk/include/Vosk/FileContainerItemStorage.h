#pragma once
// FileContainerItemStorage: the window on one item of a multi-part container file, addressed by a
// file name with a container sub-path (Disk:s:Styles.ctr<Default.txt). Positions are relative to the
// item; reads stop at its end. The storage owns the container storage it reads through, from a
// successful open until the next open or its destruction.
#include "Vosk/FileContainerStorage.h"
#include "Vosk/RangeLimitingStorage.h"

#include <memory>

namespace Orvo::Vosk {

class FileContainerItemStorage : public RangeLimitingStorage {
public:
    FileContainerItemStorage() = default;
    ~FileContainerItemStorage() override;

    // Opens the container and the (non-empty) item that the name's sub-path names, and puts the
    // position at the item's start. The previous item is released first.
    bool open(const FileName& name, eAccessMode mode, eLockingMode lock);

    // The container storage of the open item, or null.
    FileContainerStorage* getContainerStorage() const { return m_pContainer.get(); }

private:
    std::unique_ptr<FileContainerStorage> m_pContainer;
};

} // namespace Orvo::Vosk
