// Folder iteration of the File Manager: the items of one folder, sorted by the bytes of their
// names, read when the iterator is opened.
#include <CoreServices/Files.h>

#include "FileManagerInternal.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <string>
#include <vector>

struct OpaqueFSIterator {
    std::string folder;
    std::vector<std::string> names; // POSIX names
    size_t next = 0;
};

using namespace orvo::platform::services;

OSErr FSOpenIterator(const FSRef* container, FSIteratorFlags iteratorFlags, FSIterator* iterator)
{
    if (!iterator)
        return paramErr;
    *iterator = nullptr;
    if (!container || container->path.empty() || container->path[0] != '/')
        return errFSBadFSRef;
    if (iteratorFlags != kFSIterateFlat)
        return errFSBadIteratorFlags;
    DIR* dir = opendir(container->path.c_str());
    if (!dir)
        return errno == ENOTDIR ? OSErr(errFSNotAFolder) : errorFromErrno(errno);
    auto* result = new OpaqueFSIterator;
    result->folder = container->path;
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        std::string name(entry->d_name);
        if (name != "." && name != "..")
            result->names.push_back(std::move(name));
    }
    closedir(dir);
    std::sort(result->names.begin(), result->names.end());
    *iterator = result;
    return noErr;
}

OSErr FSCloseIterator(FSIterator iterator)
{
    if (!iterator)
        return paramErr;
    delete iterator;
    return noErr;
}

OSErr FSGetCatalogInfoBulk(FSIterator iterator, ItemCount maximumObjects, ItemCount* actualObjects,
                           Boolean* containerChanged, FSCatalogInfoBitmap whichInfo,
                           FSCatalogInfo* catalogInfos, FSRef* refs, FSSpec* specs, HFSUniStr255* names)
{
    if (actualObjects)
        *actualObjects = 0;
    if (containerChanged)
        *containerChanged = false;
    if (!iterator || !actualObjects || specs)
        return paramErr;
    if (maximumObjects == 0)
        return errFSBadItemCount;
    ItemCount count = 0;
    while (count < maximumObjects && iterator->next < iterator->names.size()) {
        const std::string& name = iterator->names[iterator->next++];
        std::string path = joinPath(iterator->folder, name);
        struct stat st;
        HFSUniStr255 carbonName;
        if (lstat(path.c_str(), &st) != 0 || !unitsFromUTF8(swapSeparators(name), carbonName))
            continue; // gone since the folder was read, or a name that is not UTF-8
        if (catalogInfos)
            fillCatalogInfo(path, st, whichInfo, catalogInfos[count]);
        if (refs)
            refs[count].path = path;
        if (names)
            names[count] = carbonName;
        ++count;
    }
    *actualObjects = count;
    return count ? OSErr(noErr) : OSErr(errFSNoMoreItems);
}
