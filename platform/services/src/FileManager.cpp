// References, catalogue information, alias files and file creation of the File Manager.
#include <CoreServices/Files.h>

#include "FileManagerInternal.h"

#include <CoreFoundation/CFString.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace orvo::platform::services {

namespace {

UInt32 readBigEndian32(const UInt8* p)
{
    return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3];
}

UInt16 readBigEndian16(const UInt8* p)
{
    return static_cast<UInt16>(p[0] << 8 | p[1]);
}

void writeBigEndian32(UInt8* p, UInt32 value)
{
    p[0] = static_cast<UInt8>(value >> 24);
    p[1] = static_cast<UInt8>(value >> 16);
    p[2] = static_cast<UInt8>(value >> 8);
    p[3] = static_cast<UInt8>(value);
}

void writeBigEndian16(UInt8* p, UInt16 value)
{
    p[0] = static_cast<UInt8>(value >> 8);
    p[1] = static_cast<UInt8>(value);
}

// The stored Finder information in the host's FileInfo layout; zero when none is stored.
FileInfo readFinderInfo(const std::string& path)
{
    FileInfo info{};
    UInt8 bytes[16];
    if (getxattr(path.c_str(), kFinderInfoAttribute, bytes, sizeof bytes) !=
        static_cast<ssize_t>(sizeof bytes))
        return info;
    info.fileType = readBigEndian32(bytes);
    info.fileCreator = readBigEndian32(bytes + 4);
    info.finderFlags = readBigEndian16(bytes + 8);
    info.location.v = static_cast<short>(readBigEndian16(bytes + 10));
    info.location.h = static_cast<short>(readBigEndian16(bytes + 12));
    info.reservedField = readBigEndian16(bytes + 14);
    return info;
}

// Stores the Finder information when the file system takes extended attributes.
void writeFinderInfo(int fd, const FileInfo& info)
{
    UInt8 bytes[16];
    writeBigEndian32(bytes, info.fileType);
    writeBigEndian32(bytes + 4, info.fileCreator);
    writeBigEndian16(bytes + 8, info.finderFlags & static_cast<UInt16>(~kIsAlias));
    writeBigEndian16(bytes + 10, static_cast<UInt16>(info.location.v));
    writeBigEndian16(bytes + 12, static_cast<UInt16>(info.location.h));
    writeBigEndian16(bytes + 14, info.reservedField);
    (void)fsetxattr(fd, kFinderInfoAttribute, bytes, sizeof bytes, 0);
}

std::string parentOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string lastComponentOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The canonical path of an existing item (every link resolved); false with the errno set.
bool canonicalPath(const std::string& path, std::string& out)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return false;
    out = resolved;
    std::free(resolved);
    return true;
}

bool validRef(const FSRef* ref)
{
    return ref && !ref->path.empty() && ref->path[0] == '/';
}

} // namespace

OSErr errorFromErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return fnfErr;
    case EACCES:
    case EPERM:
        return afpAccessDenied;
    case EEXIST:
        return dupFNErr;
    case ENAMETOOLONG:
        return bdNamErr;
    case EROFS:
        return wPrErr;
    case ENOSPC:
        return dskFulErr;
    case ENOMEM:
        return memFullErr;
    default:
        return ioErr;
    }
}

std::string swapSeparators(std::string name)
{
    for (char& c : name) {
        if (c == ':')
            c = '/';
        else if (c == '/')
            c = ':';
    }
    return name;
}

bool utf8FromUnits(const UniChar* units, size_t count, std::string& out)
{
    out.clear();
    if (count == 0)
        return true;
    CFStringRef string = CFStringCreateWithCharacters(nullptr, units, static_cast<CFIndex>(count));
    if (!string)
        return false;
    std::vector<char> buffer(static_cast<size_t>(CFStringGetMaximumSizeForEncoding(CFStringGetLength(string),
                                                                                   kCFStringEncodingUTF8)) +
                             1);
    bool ok =
        CFStringGetCString(string, buffer.data(), static_cast<CFIndex>(buffer.size()), kCFStringEncodingUTF8);
    CFRelease(string);
    if (ok)
        out = buffer.data();
    return ok;
}

bool unitsFromUTF8(const std::string& utf8, HFSUniStr255& out)
{
    out.length = 0;
    if (utf8.empty())
        return true;
    CFStringRef string =
        CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(utf8.data()),
                                static_cast<CFIndex>(utf8.size()), kCFStringEncodingUTF8, false);
    if (!string)
        return false;
    CFIndex length = CFStringGetLength(string);
    bool ok = length <= 255;
    if (ok) {
        CFStringGetCharacters(string, CFRangeMake(0, length), out.unicode);
        out.length = static_cast<UInt16>(length);
    }
    CFRelease(string);
    return ok;
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

void fillCatalogInfo(const std::string& path, const struct stat& st, FSCatalogInfoBitmap which,
                     FSCatalogInfo& info)
{
    bool isDirectory = S_ISDIR(st.st_mode);
    if (which & kFSCatInfoNodeFlags)
        info.nodeFlags = isDirectory ? kFSNodeIsDirectoryMask : 0;
    if (which & kFSCatInfoUserPrivs)
        info.userPrivileges = isDirectory && access(path.c_str(), R_OK | X_OK) != 0
                                  ? kioACUserNoSeeFolderMask | kioACUserNoSeeFilesMask
                                  : 0;
    if (which & kFSCatInfoFinderInfo) {
        std::memset(info.finderInfo, 0, sizeof info.finderInfo);
        if (S_ISLNK(st.st_mode)) {
            FileInfo file{};
            file.finderFlags = kIsAlias;
            std::memcpy(info.finderInfo, &file, sizeof file);
        } else if (isDirectory) {
            FileInfo stored = readFinderInfo(path);
            FolderInfo folder{};
            folder.finderFlags = stored.finderFlags;
            std::memcpy(info.finderInfo, &folder, sizeof folder);
        } else {
            FileInfo file = readFinderInfo(path);
            file.finderFlags &= static_cast<UInt16>(~kIsAlias);
            std::memcpy(info.finderInfo, &file, sizeof file);
        }
    }
    if (which & kFSCatInfoFinderXInfo)
        std::memset(info.extFinderInfo, 0, sizeof info.extFinderInfo);
    if (which & kFSCatInfoDataSizes) {
        info.dataLogicalSize = isDirectory ? 0 : static_cast<UInt64>(st.st_size);
        info.dataPhysicalSize = isDirectory ? 0 : static_cast<UInt64>(st.st_blocks) * 512;
    }
}

} // namespace orvo::platform::services

using namespace orvo::platform::services;

static_assert(sizeof(FileInfo) == 16 && sizeof(FolderInfo) == 16, "Finder information is 16 bytes");

OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory)
{
    if (!path || !ref || path[0] == 0)
        return paramErr;
    std::string canonical;
    if (!canonicalPath(reinterpret_cast<const char*>(path), canonical))
        return errorFromErrno(errno);
    struct stat st;
    if (stat(canonical.c_str(), &st) != 0)
        return errorFromErrno(errno);
    ref->path = std::move(canonical);
    if (isDirectory)
        *isDirectory = S_ISDIR(st.st_mode);
    return noErr;
}

OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize)
{
    if (!validRef(ref))
        return errFSBadFSRef;
    if (!path || ref->path.size() >= maxPathSize)
        return errFSBadBuffer;
    std::memcpy(path, ref->path.c_str(), ref->path.size() + 1);
    return noErr;
}

OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef)
{
    if (!validRef(ref))
        return errFSBadFSRef;
    if (fsSpec)
        return paramErr;
    struct stat st;
    if (lstat(ref->path.c_str(), &st) != 0)
        return errorFromErrno(errno);
    if (catalogInfo)
        fillCatalogInfo(ref->path, st, whichInfo, *catalogInfo);
    if (outName) {
        std::string name =
            ref->path == "/" ? volumeNameOfMountPoint("/") : swapSeparators(lastComponentOf(ref->path));
        if (!unitsFromUTF8(name, *outName))
            outName->length = 0;
    }
    if (parentRef)
        parentRef->path = ref->path == "/" ? std::string() : parentOf(ref->path);
    return noErr;
}

OSErr FSCreateFileUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                          FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo, FSRef* newRef,
                          FSSpec* newSpec)
{
    if (!validRef(parentRef))
        return errFSBadFSRef;
    if (newSpec || (nameLength && !name))
        return paramErr;
    std::string carbonName;
    if (nameLength == 0 || nameLength > 255 || !utf8FromUnits(name, nameLength, carbonName))
        return bdNamErr;
    if (carbonName.find(':') != std::string::npos || carbonName.find('\0') != std::string::npos ||
        carbonName == "." || carbonName == ".." || carbonName.size() > NAME_MAX)
        return bdNamErr;
    struct stat st;
    if (stat(parentRef->path.c_str(), &st) != 0)
        return errorFromErrno(errno);
    if (!S_ISDIR(st.st_mode))
        return dirNFErr;
    std::string path = joinPath(parentRef->path, swapSeparators(carbonName));
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errorFromErrno(errno);
    if (catalogInfo && (whichInfo & kFSCatInfoFinderInfo)) {
        FileInfo info;
        std::memcpy(&info, catalogInfo->finderInfo, sizeof info);
        writeFinderInfo(fd, info);
    }
    close(fd);
    if (newRef)
        newRef->path = path;
    return noErr;
}

OSErr FSIsAliasFile(const FSRef* fileRef, Boolean* aliasFileFlag, Boolean* folderFlag)
{
    if (!validRef(fileRef))
        return errFSBadFSRef;
    struct stat st;
    if (lstat(fileRef->path.c_str(), &st) != 0)
        return errorFromErrno(errno);
    if (aliasFileFlag)
        *aliasFileFlag = S_ISLNK(st.st_mode);
    if (folderFlag)
        *folderFlag = S_ISDIR(st.st_mode);
    return noErr;
}

OSErr FSResolveAliasFile(FSRef* theRef, Boolean resolveAliasChains, Boolean* targetIsFolder,
                         Boolean* wasAliased)
{
    if (!validRef(theRef))
        return errFSBadFSRef;
    struct stat st;
    if (lstat(theRef->path.c_str(), &st) != 0)
        return errorFromErrno(errno);
    if (!S_ISLNK(st.st_mode)) {
        if (targetIsFolder)
            *targetIsFolder = S_ISDIR(st.st_mode);
        if (wasAliased)
            *wasAliased = false;
        return noErr;
    }
    std::string target;
    if (resolveAliasChains) {
        if (!canonicalPath(theRef->path, target))
            return errorFromErrno(errno);
    } else {
        std::vector<char> buffer(PATH_MAX);
        ssize_t n = readlink(theRef->path.c_str(), buffer.data(), buffer.size());
        if (n <= 0 || static_cast<size_t>(n) >= buffer.size())
            return n < 0 ? errorFromErrno(errno) : OSErr(fnfErr);
        target.assign(buffer.data(), static_cast<size_t>(n));
        if (target[0] != '/')
            target = joinPath(parentOf(theRef->path), target);
        // The link itself, resolved one step: its folder canonical, its last name kept.
        std::string folder;
        if (!canonicalPath(parentOf(target), folder))
            return errorFromErrno(errno);
        std::string last = lastComponentOf(target);
        target = last.empty() || last == "." ? folder
                 : last == ".."              ? parentOf(folder)
                                             : joinPath(folder, last);
    }
    struct stat targetStatus;
    if (stat(target.c_str(), &targetStatus) != 0)
        return errorFromErrno(errno);
    theRef->path = std::move(target);
    if (targetIsFolder)
        *targetIsFolder = S_ISDIR(targetStatus.st_mode);
    if (wasAliased)
        *wasAliased = true;
    return noErr;
}

CFURLRef CFURLCreateFromFSRef(CFAllocatorRef allocator, const FSRef* fsRef)
{
    if (!validRef(fsRef))
        return nullptr;
    struct stat st;
    if (lstat(fsRef->path.c_str(), &st) != 0)
        return nullptr;
    return CFURLCreateFromFileSystemRepresentation(
        allocator, reinterpret_cast<const UInt8*>(fsRef->path.c_str()),
        static_cast<CFIndex>(fsRef->path.size()), S_ISDIR(st.st_mode));
}

Boolean CFURLGetFSRef(CFURLRef url, FSRef* fsRef)
{
    if (!url || !fsRef)
        return false;
    std::vector<UInt8> path(PATH_MAX + 1);
    if (!CFURLGetFileSystemRepresentation(url, true, path.data(), static_cast<CFIndex>(path.size())))
        return false;
    return FSPathMakeRef(path.data(), fsRef, nullptr) == noErr;
}
