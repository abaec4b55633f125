// FileTypeManager::determineType: the type of a file name from its extension or its item's
// Finder information.
#include "Vosk/FileTypeManager.h"

#include <CoreServices/CoreServices.h>

#include <cstring>

#include "Vosk/FileContainer.h"
#include "Vosk/FileName.h"

namespace Orvo::Vosk {

bool FileTypeManager::determineType(FileName& name)
{
    if (name.getMode() != FileName::eModeFile)
        return false;
    FileTypeDescr* unknown = getStdType(eStdUnknown);
    FileTypeDescr* candidate = nullptr;
    if (!name.getExtension().empty())
        candidate = getUniqueTypeForExtension(name.getExtension().substr(1));

    FSRef ref;
    unsigned char isDirectory = 0;
    bool exists = name.getFSRef(ref, false, &isDirectory);
    bool missingItem = exists && !isDirectory && !name.getSubpath().empty() &&
                       !FileContainer::isContainerFileContent(name, name.getSubpath());
    if ((!exists || missingItem) && !(candidate && candidate != unknown)) {
        std::string path = name.getSystemPath(true, true);
        Boolean folder = false;
        if (!path.empty() &&
            FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, &folder) == noErr) {
            if (folder) {
                name.setType(getStdType(eStdDirectory));
                return true;
            }
            FSCatalogInfo info;
            if (FSGetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr) == noErr) {
                FileInfo file;
                std::memcpy(&file, info.finderInfo, sizeof file);
                candidate = getUniqueTypeForMacMagic(file.fileType);
            }
        }
    }
    if (!candidate || candidate == unknown)
        return false;
    return name.setType(candidate);
}

} // namespace Orvo::Vosk
