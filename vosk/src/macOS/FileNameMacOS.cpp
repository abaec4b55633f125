// FileName: parsing through the File Manager and conversions through file URLs.
#include "Vosk/FileName.h"

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <CoreServices/CoreServices.h>

#include <cstring>
#include <vector>

#include "Vosk/CurrentDSOHandle.h"
#include "Vosk/FileTypeManager.h"
#include "Vosk/ScopedCFTypeRef.h"
#include "Vosk/StringCF.h"
#include "Vosk/StringUtil.h"
#include "Vosk/URI.h"

namespace Orvo::Vosk {

using orvo::corefoundation::detail::ScopedCFTypeRef;

namespace {

// Volume names longer than this (in UTF-16 units) are never matched.
constexpr UInt16 kMaxVolumeNameUnits = 253;

CFStringRef createUTF8String(const std::string& text)
{
    return CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
}

// Whether `full` is the name of a mounted volume, letter case ignored.
bool isVolumeName(const std::string& full)
{
    for (ItemCount index = 1;; ++index) {
        HFSUniStr255 name;
        FSVolumeInfo info;
        FSVolumeRefNum volume;
        OSErr result =
            FSGetVolumeInfo(kFSInvalidVolumeRefNum, index, &volume, kFSVolInfoFSInfo, &info, &name, nullptr);
        if (result == nsvErr)
            return false;
        if (result != noErr || name.length > kMaxVolumeNameUnits)
            continue;
        std::string utf8 = StringUtil::fromUTF(name.unicode, name.length);
        if (wstrcmpc(full.c_str(), utf8.c_str(), false) == 0)
            return true;
    }
}

FileInfo fileInfoOf(const FSCatalogInfo& info)
{
    FileInfo file;
    std::memcpy(&file, info.finderInfo, sizeof file);
    return file;
}

FolderInfo folderInfoOf(const FSCatalogInfo& info)
{
    FolderInfo folder;
    std::memcpy(&folder, info.finderInfo, sizeof folder);
    return folder;
}

} // namespace

bool FileName::init(bool lenient)
{
    delete m_pAliasOrigin;
    m_pAliasOrigin = nullptr;
    if (m_strFull.empty()) {
        m_eMode = eModeUnset;
        m_strVolume.clear();
        m_strDirectory.clear();
        m_strName.clear();
        m_strExtension.clear();
        m_strSubpath.clear();
        m_bIncomplete = false;
        return true;
    }
    m_strVolume.clear();
    m_strName.clear();
    m_strExtension.clear();
    m_strSubpath.clear();
    m_strDirectory = ":";
    m_bIncomplete = false;

    if (isVolumeName(m_strFull)) {
        if (m_eMode == eModeUnset)
            m_eMode = eModeVolume;
        m_strVolume = m_strFull;
        m_pType = FileTypeManager::getStdType(FileTypeManager::eStdVolume);
        return true;
    }

    stripSubpath(m_strFull, m_strSubpath);

    // A text without ':' that is no volume name is a bare name relative to the current folder: it
    // is parsed by its text even when such an item exists, so that it stays an incomplete file
    // name (the catalogue rules would take it for a volume).
    bool parsed = false;
    if (m_strFull.find(DIR_SEPARATOR) != std::string::npos) {
        ScopedCFTypeRef<CFStringRef> path(createUTF8String(m_strFull));
        ScopedCFTypeRef<CFURLRef> url(path ? CFURLCreateWithFileSystemPath(nullptr, path.get(),
                                                                           kCFURLHFSPathStyle,
                                                                           m_eMode == eModeDirectory)
                                           : nullptr);
        FSRef ref;
        if (url && CFURLGetFSRef(url.get(), &ref))
            parsed = initFromFSRef(ref, nullptr, false);
    }
    if (!parsed)
        m_eMode = splitPath(m_strFull, m_eMode, m_strVolume, m_strDirectory, m_strName, m_strExtension);

    switch (m_eMode) {
    case eModeFile:
        m_bIncomplete = m_strVolume.empty() || m_strDirectory.empty();
        break;
    case eModeVolume:
        m_strSubpath.clear();
        m_pType = FileTypeManager::getStdType(FileTypeManager::eStdVolume);
        break;
    case eModeDirectory:
        m_strSubpath.clear();
        m_pType = FileTypeManager::getStdType(FileTypeManager::eStdDirectory);
        break;
    default:
        break;
    }

    if (lenient)
        return true;
    if (m_eMode != eModeUnset && m_eMode != eModeVolume && m_strDirectory.empty() && !m_bIncomplete)
        return false;
    return m_eMode == eModeFile ? !m_strName.empty() : m_strExtension.empty();
}

bool FileName::initFromFSRef(const FSRef& ref, FSCatalogInfo* info, bool resolveAlias)
{
    m_bBundle = false;
    FSCatalogInfo own;
    if (!info) {
        if (FSGetCatalogInfo(&ref, kFSCatInfoNodeFlags | kFSCatInfoFinderInfo, &own, nullptr, nullptr,
                             nullptr) != noErr)
            return false;
        info = &own;
    }

    bool isDirectory = (info->nodeFlags & kFSNodeIsDirectoryMask) != 0;
    UInt32 packageType = 0x3F3F3F3F;
    if (isDirectory) {
        m_bBundle = (folderInfoOf(*info).finderFlags & kHasBundle) != 0;
        // The colon path of a folder may end with ':'; the bundle test looks at its last name.
        std::string last = m_strFull;
        if (!last.empty() && last.back() == DIR_SEPARATOR)
            last.pop_back();
        size_t dot = last.rfind('.');
        size_t colon = last.rfind(DIR_SEPARATOR);
        ScopedCFTypeRef<CFURLRef> url(CFURLCreateFromFSRef(nullptr, &ref));
        UInt32 creator = 0;
        if (url && CFBundleGetPackageInfoInDirectory(url.get(), &packageType, &creator) &&
            dot != std::string::npos && (colon == std::string::npos || dot > colon)) {
            ScopedCFTypeRef<CFBundleRef> bundle(CFBundleCreate(nullptr, url.get()));
            m_bBundle = bundle.get() != nullptr;
            if (m_bBundle) {
                isDirectory = false; // a bundle is treated as a file
                m_strFull = last;
            }
        }
    } else if (resolveAlias && (fileInfoOf(*info).finderFlags & kIsAlias)) {
        Boolean isAlias = false;
        Boolean isFolder = false;
        FSRef target = ref;
        Boolean targetIsFolder = false;
        Boolean wasAliased = false;
        if (FSIsAliasFile(&ref, &isAlias, &isFolder) == noErr && isAlias &&
            FSResolveAliasFile(&target, true, &targetIsFolder, &wasAliased) == noErr) {
            std::string kept = m_strFull;
            clear();
            FSCatalogInfo targetInfo;
            std::string targetFull;
            if (FSGetCatalogInfo(&target, kFSCatInfoNodeFlags | kFSCatInfoFinderInfo, &targetInfo, nullptr,
                                 nullptr, nullptr) == noErr &&
                getFullFromFSRef(target, targetFull)) {
                m_strFull = targetFull;
                initFromFSRef(target, &targetInfo, false);
                if (m_strFull == kept)
                    return false;
                m_pAliasOrigin = new FileName(kept);
                return true;
            }
            // The target cannot be read: the cleared value falls to the file rules below.
        }
    }

    m_strName.clear();
    m_strExtension.clear();
    if (isDirectory) {
        m_eMode = eModeDirectory;
        if (m_strFull.empty() || m_strFull.back() != DIR_SEPARATOR)
            m_strFull += DIR_SEPARATOR;
        size_t first = m_strFull.find(DIR_SEPARATOR);
        m_strVolume = m_strFull.substr(0, first);
        m_strDirectory = m_strFull.substr(first);
        m_pType = FileTypeManager::getStdType(FileTypeManager::eStdDirectory);
        return true;
    }

    size_t first = m_strFull.find(DIR_SEPARATOR);
    if (first == std::string::npos) {
        m_eMode = eModeDirectory;
        m_strVolume = m_strFull;
        m_strDirectory = ":";
        m_pType = FileTypeManager::getStdType(FileTypeManager::eStdDirectory);
        return true;
    }
    m_eMode = eModeFile;
    size_t last = m_strFull.rfind(DIR_SEPARATOR);
    m_strVolume = m_strFull.substr(0, first);
    m_strDirectory = m_strFull.substr(first, last - first + 1);
    m_strName = m_strFull.substr(last + 1);
    size_t dot = m_strName.rfind('.');
    if (dot != std::string::npos && dot != 0) {
        m_strExtension = m_strName.substr(dot);
        m_strName.erase(dot);
    }
    FileTypeDescr* type = nullptr;
    if (!m_strExtension.empty())
        type = FileTypeManager::getUniqueTypeForExtension(m_strExtension.substr(1));
    if (!type || type == FileTypeManager::getStdType(FileTypeManager::eStdUnknown))
        type =
            FileTypeManager::getUniqueTypeForMacMagic(m_bBundle ? packageType : fileInfoOf(*info).fileType);
    m_pType = type;
    return true;
}

std::string FileName::getSystemPath(bool viaFSRef, bool fileSystemRepresentation) const
{
    FSRef ref;
    if (viaFSRef && getFSRef(ref, true, nullptr)) {
        std::vector<UInt8> buffer(4096);
        if (FSRefMakePath(&ref, buffer.data(), static_cast<UInt32>(buffer.size() - 1)) != noErr)
            return std::string();
        buffer.back() = 0;
        return reinterpret_cast<const char*>(buffer.data());
    }
    ScopedCFTypeRef<CFStringRef> path(createUTF8String(m_strFull));
    if (!path)
        return std::string();
    ScopedCFTypeRef<CFURLRef> url(
        CFURLCreateWithFileSystemPath(nullptr, path.get(), kCFURLHFSPathStyle, m_eMode != eModeFile));
    if (!url)
        return std::string();
    ScopedCFTypeRef<CFStringRef> posix(CFURLCopyFileSystemPath(url.get(), kCFURLPOSIXPathStyle));
    if (!posix)
        return std::string();
    // Both forms are the path's UTF-8 bytes: the file system takes names as they are.
    (void)fileSystemRepresentation;
    std::vector<char> buffer(static_cast<size_t>(CFStringGetMaximumSizeForEncoding(
                                 CFStringGetLength(posix.get()), kCFStringEncodingUTF8)) +
                             1);
    if (!CFStringGetCString(posix.get(), buffer.data(), static_cast<CFIndex>(buffer.size()),
                            kCFStringEncodingUTF8))
        return std::string();
    return buffer.data();
}

bool FileName::getFSRef(FSRef& ref, bool resolveAlias, unsigned char* isDirectory) const
{
    std::string path = getSystemPath(false, true);
    if (path.empty())
        return false;
    Boolean folder = false;
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, &folder) != noErr)
        return false;
    if (isDirectory)
        *isDirectory = folder;
    Boolean isAlias = false;
    if (resolveAlias && FSIsAliasFile(&ref, &isAlias, &folder) == noErr && isAlias) {
        Boolean targetIsFolder = false;
        Boolean wasAliased = false;
        if (FSResolveAliasFile(&ref, true, &targetIsFolder, &wasAliased) != noErr)
            return false;
        if (isDirectory)
            *isDirectory = targetIsFolder;
    }
    return true;
}

std::string FileName::POSIX2HFSPath(const unsigned char* posix)
{
    if (!posix)
        return std::string();
    ScopedCFTypeRef<CFStringRef> path(
        CFStringCreateWithCString(nullptr, reinterpret_cast<const char*>(posix), kCFStringEncodingUTF8));
    if (!path)
        return std::string();
    ScopedCFTypeRef<CFURLRef> url(
        CFURLCreateWithFileSystemPath(kCFAllocatorDefault, path.get(), kCFURLPOSIXPathStyle, false));
    std::string colon;
    if (!url || !URI(url.get()).getFileNameString(colon))
        return std::string();
    return colon;
}

bool FileName::getFullFromFSRef(const FSRef& ref, std::string& full)
{
    ScopedCFTypeRef<CFURLRef> url(CFURLCreateFromFSRef(kCFAllocatorDefault, &ref));
    return url && URI(url.get()).getFileNameString(full) && !full.empty();
}

const boost::filesystem::path& getCurrentBundlePath()
{
    static const boost::filesystem::path s_path = [] {
        CFBundleRef bundle = getCurrentDSOHandle();
        if (!bundle)
            return boost::filesystem::path();
        ScopedCFTypeRef<CFURLRef> url(CFBundleCopyBundleURL(bundle));
        ScopedCFTypeRef<CFStringRef> posix(url ? CFURLCopyFileSystemPath(url.get(), kCFURLPOSIXPathStyle)
                                               : nullptr);
        ScopedCFTypeRef<CFMutableStringRef> normalised(
            posix ? CFStringCreateMutableCopy(nullptr, 0, posix.get()) : nullptr);
        if (!normalised)
            return boost::filesystem::path();
        CFStringNormalize(normalised.get(), kCFStringNormalizationFormC);
        return boost::filesystem::path(StringCF(normalised.get()).str());
    }();
    return s_path;
}

} // namespace Orvo::Vosk
