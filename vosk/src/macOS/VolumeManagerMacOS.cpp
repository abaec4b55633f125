// The volume list from the platform: the home folder from the Folder Manager, the mounted file
// systems from the workspace, their volume names and references from the File Manager.
//
// The workspace stands in for getmntinfo: it gives the mount points and the file-system type
// names, but no mount flags and no device names, so the browse and automount flags are not
// looked at, and a local disk is never looked up in the IOKit registry to tell optical media
// apart (the registry here holds no storage media); it is kind 1. CDs and DVDs mounted with their
// own file systems ("cd9660", "udf") are kind 2 by their type.
#include "Vosk/VolumeManager.h"

#include <AppKit/NSWorkspace.h>
#include <CoreServices/Files.h>
#include <CoreServices/Folders.h>

#include <algorithm>
#include <string>

#include "Vosk/FileManager.h"
#include "Vosk/FileName.h"
#include "Vosk/StringUtil.h"

namespace Orvo::Vosk {

namespace {

// The kind of a file system by its type name; 0 for the types that are not listed.
int kindOfFileSystemType(const std::string& type)
{
    for (const char* local : {"hfs", "ufs", "msdos", "ntfs", "apfs"}) {
        if (type == local)
            return VolumeInfo::eLocalDisk;
    }
    for (const char* network : {"nfs", "afpfs", "smbfs"}) {
        if (type == network)
            return VolumeInfo::eNetworkVolume;
    }
    if (type == "cd9660" || type == "udf")
        return VolumeInfo::eOpticalDisc;
    if (type == "cddafs")
        return VolumeInfo::eAudioCD;
    return 0;
}

bool beginsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

std::string utf8Of(NSString* text)
{
    const char* utf8 = text ? text->UTF8String() : nullptr;
    return utf8 ? utf8 : std::string();
}

int findVolumeByWalk(const std::string& name)
{
    for (ItemCount index = 1;; ++index) {
        HFSUniStr255 volumeName;
        FSVolumeRefNum reference = 0;
        OSErr result = FSGetVolumeInfo(kFSInvalidVolumeRefNum, index, &reference, kFSVolInfoNone, nullptr,
                                       &volumeName, nullptr);
        if (result == nsvErr)
            return 0;
        if (result != noErr || reference == 0)
            continue;
        if (StringUtil::fromUTF(volumeName.unicode, volumeName.length) == name)
            return reference;
    }
}

std::string colonPathByFileName(const std::string& posixPath)
{
    return FileName::POSIX2HFSPath(reinterpret_cast<const unsigned char*>(posixPath.c_str()));
}

} // namespace

DETAIL::VolumeCatalogue DETAIL::VolumeCatalogue::fileManager()
{
    return {&findVolumeByWalk, &colonPathByFileName};
}

bool VolumeManager::rescanInternal()
{
    s_collVolumeInfos.clear();

    FileName home;
    if (getSystemFolder(kOnAppropriateDisk, kCurrentUserFolderType, home, false)) {
        std::string path = home.getFull();
        if (!path.empty() && path.back() == FileName::DIR_SEPARATOR)
            path.pop_back();
        s_collVolumeInfos.push_back({path, VolumeInfo::eHomeFolder, 0});
    }

    void* pool = objc_autoreleasePoolPush();
    NSWorkspace* workspace = NSWorkspace::sharedWorkspace();
    NSArray* mountPoints = workspace->mountedLocalVolumePaths();
    for (NSUInteger i = 0; i < (mountPoints ? mountPoints->count() : 0); ++i) {
        auto mountPoint = (NSString*)mountPoints->objectAtIndex(i);
        const std::string path = utf8Of(mountPoint);
        if (path.empty() || beginsWith(path, "/Network") || beginsWith(path, "/automount"))
            continue;
        NSString* type = nil;
        if (!workspace->getFileSystemInfoForPath(mountPoint, nullptr, nullptr, nullptr, nullptr, &type))
            continue;
        const int kind = kindOfFileSystemType(utf8Of(type));
        if (kind == 0)
            continue;
        std::string name = DETAIL::s_volumeCatalogue.colonPathOf(path);
        name.erase(std::remove(name.begin(), name.end(), FileName::DIR_SEPARATOR), name.end());
        if (const int reference = DETAIL::s_volumeCatalogue.findVolume(name))
            s_collVolumeInfos.push_back({name, kind, reference});
    }
    objc_autoreleasePoolPop(pool);

    return !s_collVolumeInfos.empty();
}

} // namespace Orvo::Vosk
