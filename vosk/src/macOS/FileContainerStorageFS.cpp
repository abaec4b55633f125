// The container storage's look-up of existing items through the File Manager.
#include "Vosk/FileContainerStorage.h"

#include <CoreServices/Files.h>

namespace Orvo::Vosk {

bool FileContainerStorage::existsOnDisk(const FileName& name, bool& isDirectory) const
{
    FSRef ref;
    unsigned char directory = 0;
    if (!name.getFSRef(ref, false, &directory))
        return false;
    isDirectory = directory != 0;
    return true;
}

} // namespace Orvo::Vosk
