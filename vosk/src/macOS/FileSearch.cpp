// FileSearch over the File Manager's folder iterators.
#include "Vosk/FileSearch.h"

#include <CoreServices/CoreServices.h>

#include <cstring>

#include "Vosk/FileTypeManager.h"

namespace Orvo::Vosk {

struct FileSearch::Level {
    FSIterator iterator = nullptr;
    bool needsOpening = false;
    std::string folder; // POSIX path of the folder the level walks
};

namespace {

constexpr FSCatalogInfoBitmap kItemInfo = kFSCatInfoNodeFlags | kFSCatInfoFinderInfo | kFSCatInfoUserPrivs;

UInt16 finderFlagsOf(const FSCatalogInfo& info)
{
    if (info.nodeFlags & kFSNodeIsDirectoryMask) {
        FolderInfo folder;
        std::memcpy(&folder, info.finderInfo, sizeof folder);
        return folder.finderFlags;
    }
    FileInfo file;
    std::memcpy(&file, info.finderInfo, sizeof file);
    return file.finderFlags;
}

} // namespace

FileSearch::FileSearch(const FileTypeDescr* type, const FileName& folder, unsigned flags)
    : m_uFlags(flags), m_pType(type), m_collLevels(kMaxLevels), m_pNextFolder(std::make_unique<FSRef>())
{
    m_collLevels[0].needsOpening = true;
    std::string path = folder.getSystemPath(false, true);
    Boolean isDirectory = false;
    if (path.empty() || FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), m_pNextFolder.get(),
                                      &isDirectory) != noErr) {
        m_pNextFolder->path.clear();
        return;
    }
    Boolean isAlias = false;
    Boolean isFolder = false;
    if (FSIsAliasFile(m_pNextFolder.get(), &isAlias, &isFolder) == noErr && isAlias) {
        Boolean targetIsFolder = false;
        Boolean wasAliased = false;
        FSResolveAliasFile(m_pNextFolder.get(), true, &targetIsFolder, &wasAliased);
    }
}

FileSearch::~FileSearch()
{
    for (int level = m_iLevel; level >= 0; --level) {
        if (m_collLevels[static_cast<size_t>(level)].iterator)
            FSCloseIterator(m_collLevels[static_cast<size_t>(level)].iterator);
    }
}

bool FileSearch::matchesFolder() const
{
    // Folders are results of a Directory search, and of an Unknown search that descends.
    if (m_pType == FileTypeManager::getStdType(FileTypeManager::eStdDirectory))
        return true;
    return m_pType == FileTypeManager::getStdType(FileTypeManager::eStdUnknown) && (m_uFlags & kRecursive);
}

bool FileSearch::matchesFile(const FileName& name) const
{
    if (m_pType == FileTypeManager::getStdType(FileTypeManager::eStdDirectory))
        return false;
    if (m_pType == FileTypeManager::getStdType(FileTypeManager::eStdUnknown))
        return true;
    return name.getType() == m_pType;
}

bool FileSearch::isOpenAbove(const std::string& path) const
{
    for (int level = 0; level <= m_iLevel; ++level) {
        if (m_collLevels[static_cast<size_t>(level)].folder == path)
            return true;
    }
    return false;
}

bool FileSearch::findNext(FileName& result, int* level)
{
    result.clear();
    const UInt16 mask = (m_uFlags & kIncludeAliases) ? kIsInvisible : (kIsInvisible | kIsAlias);
    for (;;) {
        Level& current = m_collLevels[static_cast<size_t>(m_iLevel)];
        if (current.needsOpening) {
            current.needsOpening = false;
            current.folder = m_pNextFolder->path;
            if (FSOpenIterator(m_pNextFolder.get(), kFSIterateFlat, &current.iterator) != noErr) {
                current.iterator = nullptr;
                current.folder.clear();
                if (m_iLevel == 0)
                    return false;
                --m_iLevel;
                continue;
            }
        }
        if (!current.iterator)
            return false; // level 0 was exhausted or never opened

        ItemCount count = 0;
        FSCatalogInfo info;
        FSRef ref;
        HFSUniStr255 name;
        OSErr error = FSGetCatalogInfoBulk(current.iterator, 1, &count, nullptr, kItemInfo, &info, &ref,
                                           nullptr, &name);
        if (error != noErr || count == 0) {
            // Exhausted, or a catalogue error that ends the level the same way.
            FSCloseIterator(current.iterator);
            current.iterator = nullptr;
            current.folder.clear();
            if (m_iLevel == 0)
                return false;
            --m_iLevel;
            continue;
        }

        if ((finderFlagsOf(info) & mask) ||
            (info.userPrivileges & (kioACUserNoSeeFolderMask | kioACUserNoSeeFilesMask)) ||
            (name.length > 0 && name.unicode[0] == '.'))
            continue;
        std::string full;
        if (!FileName::getFullFromFSRef(ref, full))
            continue;
        result.clear();
        result.m_strFull = full;
        if (!result.initFromFSRef(ref, &info, (m_uFlags & kIncludeAliases) != 0)) {
            result.clear();
            continue;
        }
        if (level)
            *level = m_iLevel;

        bool isFolder =
            result.getMode() == FileName::eModeDirectory ||
            ((m_uFlags & kBundlesAsFolders) && result.getMode() == FileName::eModeFile && result.isBundle());
        if (isFolder) {
            if ((m_uFlags & kRecursive) && m_iLevel + 1 < kMaxLevels) {
                FSRef folder = ref;
                Boolean targetIsFolder = false;
                Boolean wasAliased = false;
                if (result.getAliasOrigin())
                    FSResolveAliasFile(&folder, true, &targetIsFolder, &wasAliased);
                if (!isOpenAbove(folder.path)) {
                    ++m_iLevel;
                    m_collLevels[static_cast<size_t>(m_iLevel)].needsOpening = true;
                    *m_pNextFolder = folder;
                }
            }
            if (matchesFolder())
                return true;
            continue;
        }
        if (matchesFile(result))
            return true;
    }
}

} // namespace Orvo::Vosk
