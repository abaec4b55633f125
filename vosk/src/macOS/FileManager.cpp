// FileManager and the system-folder look-up, through the File and Folder Managers.
#include "Vosk/FileManager.h"

#include <CoreServices/CoreServices.h>

#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/locale/encoding_utf.hpp>

#include "Vosk/Application.h"
#include "Vosk/FileContainer.h"
#include "Vosk/FileContainerStorage.h"
#include "Vosk/FileTypeDescr.h"
#include "Vosk/ScopedCFTypeRef.h"
#include "Vosk/URI.h"

namespace Orvo::Vosk {

using orvo::corefoundation::detail::ScopedCFTypeRef;

namespace {

// Set while getFileSize opens a container on this thread; see getFileSize.
thread_local int t_containerSizeDepth = 0;

struct ContainerSizeScope {
    ContainerSizeScope() { ++t_containerSizeDepth; }
    ~ContainerSizeScope() { --t_containerSizeDepth; }
    ContainerSizeScope(const ContainerSizeScope&) = delete;
    ContainerSizeScope& operator=(const ContainerSizeScope&) = delete;
};

} // namespace

namespace DETAIL {

bool getParentDir(std::string posixPath, FSRef& parent)
{
    if (!posixPath.empty() && posixPath.back() == '/')
        posixPath.pop_back();
    size_t slash = posixPath.rfind('/');
    if (slash == std::string::npos)
        return false;
    std::string folder = slash == 0 ? std::string("/") : posixPath.substr(0, slash);
    Boolean isDirectory = false;
    return FSPathMakeRef(reinterpret_cast<const UInt8*>(folder.c_str()), &parent, &isDirectory) == noErr &&
           isDirectory;
}

} // namespace DETAIL

bool FileManager::createFile(const FileName& name)
{
    if (name.getMode() != FileName::eModeFile || !name.getType())
        return false;
    FSRef ref;
    unsigned char isDirectory = 0;
    if (name.getFSRef(ref, false, &isDirectory)) {
        if (isDirectory || name.getSubpath().empty() ||
            FileContainer::isContainerFileContent(name, name.getSubpath()))
            return true;
        // A file that holds no such item: the creation below fails on the existing name.
    }
    FSRef parent;
    if (!DETAIL::getParentDir(name.getSystemPath(false, true), parent))
        return false;
    FSCatalogInfo info;
    std::memset(&info, 0, sizeof info);
    FileInfo finder{};
    finder.fileType = name.getType()->getMacMagic();
    finder.fileCreator = Application::s_appSignature;
    std::memcpy(info.finderInfo, &finder, sizeof finder);
    std::u16string units = boost::locale::conv::utf_to_utf<char16_t>(name.getName() + name.getExtension());
    return FSCreateFileUnicode(&parent, units.size(), reinterpret_cast<const UniChar*>(units.data()),
                               kFSCatInfoFinderInfo, &info, nullptr, nullptr) == noErr;
}

int64_t FileManager::getFileSize(const FileName& name)
{
    if (name.getMode() == FileName::eModeFile && !name.getSubpath().empty() && t_containerSizeDepth == 0) {
        ContainerSizeScope scope;
        FileContainerStorage storage;
        if (!storage.open(name, IStorage::eAccessRead, false, std::numeric_limits<int64_t>::max()))
            return 0;
        const FileContainerParser::tContentParseInfo* item = storage.getOpenedContentInfo();
        return item ? static_cast<int64_t>(item->uLength) : 0;
    }
    std::string path = name.getSystemPath(false, true);
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return 0;
    return static_cast<int64_t>(st.st_size);
}

bool FileManager::existsDir(const FileName& name)
{
    if (name.getFull().empty())
        return false;
    FileName folder;
    folder.setPath(name.getVolume() + name.getDirectory(), FileName::eIncludesVolume);
    FSRef ref;
    unsigned char isDirectory = 0;
    return folder.getFSRef(ref, true, &isDirectory) && isDirectory;
}

bool FileManager::getCurDir(FileName& out)
{
    out.clear();
    char buffer[1024];
    if (!getcwd(buffer, sizeof buffer))
        return false;
    out.setPath(FileName::POSIX2HFSPath(reinterpret_cast<const unsigned char*>(buffer)),
                FileName::eIncludesVolume);
    return true;
}

bool getSystemFolder(short domain, FileTypeMacMagic folderType, FileName& out, bool create)
{
    FSRef ref;
    if (FSFindFolder(domain, folderType, create, &ref) != noErr)
        return false;
    ScopedCFTypeRef<CFURLRef> url(CFURLCreateFromFSRef(kCFAllocatorSystemDefault, &ref));
    if (!url)
        return false;
    std::string full;
    bool found = URI(url.get()).getFileNameString(full);
    if (found)
        out.setFull(full);
    return found;
}

} // namespace Orvo::Vosk
