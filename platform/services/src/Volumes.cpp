// The volume list of the File Manager: the root file system and the mounted file systems that
// the colon path style names as volumes, from /proc/self/mountinfo, read again when the kernel
// reports a change of the mount table.
#include <CoreServices/Files.h>

#include "FileManagerInternal.h"

#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <OrvoPlatform/MountInfo.h>

#include <map>
#include <mutex>
#include <string_view>
#include <sys/statvfs.h>
#include <vector>

namespace orvo::platform::services {

namespace {

struct Volume {
    std::string name;       // colon-style name
    std::string mountPoint; // absolute POSIX path
    bool readOnly = false;
    FSVolumeRefNum refNum = 0;
};

// The colon-style name of the folder `mountPoint` when that folder is a volume of its own (its
// colon path is "<name>:"), else the empty text.
std::string colonVolumeName(const std::string& mountPoint)
{
    CFURLRef url =
        CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(mountPoint.c_str()),
                                                static_cast<CFIndex>(mountPoint.size()), true);
    if (!url)
        return {};
    CFStringRef colon = CFURLCopyFileSystemPath(url, kCFURLHFSPathStyle);
    CFRelease(url);
    if (!colon)
        return {};
    std::string text;
    std::vector<char> buffer(static_cast<size_t>(CFStringGetMaximumSizeForEncoding(CFStringGetLength(colon),
                                                                                   kCFStringEncodingUTF8)) +
                             1);
    if (CFStringGetCString(colon, buffer.data(), static_cast<CFIndex>(buffer.size()), kCFStringEncodingUTF8))
        text = buffer.data();
    CFRelease(colon);
    size_t firstColon = text.find(':');
    if (firstColon == std::string::npos)
        return text; // a path style that writes a volume without its colon
    if (firstColon == 0 || firstColon + 1 != text.size())
        return {};
    text.pop_back();
    return text;
}

class VolumeTable {
public:
    // A copy of the current list, derived again whenever the mount table has changed.
    std::vector<Volume> volumes()
    {
        orvo::platform::MountSnapshot mounts = orvo::platform::currentMounts();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (mounts.generation != m_generation)
            reload(mounts);
        return m_collVolumes;
    }

private:
    void reload(const orvo::platform::MountSnapshot& snapshot)
    {
        // The root comes first even when the table does not list it (a chroot).
        std::vector<std::pair<std::string, bool>> mounts{{"/", false}};
        for (const orvo::platform::MountEntry& entry : snapshot.entries) {
            if (entry.mountPoint == "/")
                mounts[0].second = entry.readOnly;
            else
                mounts.emplace_back(entry.mountPoint, entry.readOnly);
        }
        m_collVolumes.clear();
        for (auto& [mountPoint, readOnly] : mounts) {
            std::string name = colonVolumeName(mountPoint);
            if (name.empty())
                continue;
            bool taken = false;
            for (Volume& volume : m_collVolumes) {
                if (volume.name == name) {
                    taken = true;
                    volume.readOnly = readOnly; // mounted over: the later mount is the one seen
                }
            }
            if (taken)
                continue;
            auto refNum = m_mapRefNums.find(mountPoint);
            if (refNum == m_mapRefNums.end())
                refNum = m_mapRefNums.emplace(mountPoint, m_nextRefNum--).first;
            m_collVolumes.push_back({std::move(name), mountPoint, readOnly, refNum->second});
        }
        m_generation = snapshot.generation;
    }

    std::mutex m_mutex;
    uint64_t m_generation = 0; // of the mount table the list was derived from
    std::vector<Volume> m_collVolumes;
    std::map<std::string, FSVolumeRefNum> m_mapRefNums; // per mount point, for the process
    FSVolumeRefNum m_nextRefNum = -100;
};

VolumeTable& volumeTable()
{
    static auto* s_pTable = new VolumeTable; // never destroyed: used during static destruction
    return *s_pTable;
}

UInt32 saturated32(UInt64 value)
{
    return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<UInt32>(value);
}

} // namespace

std::string volumeNameOfMountPoint(const std::string& mountPoint)
{
    for (const Volume& volume : volumeTable().volumes()) {
        if (volume.mountPoint == mountPoint)
            return volume.name;
    }
    return {};
}

} // namespace orvo::platform::services

using namespace orvo::platform::services;

OSErr FSGetVolumeInfo(FSVolumeRefNum volume, ItemCount volumeIndex, FSVolumeRefNum* actualVolume,
                      FSVolumeInfoBitmap whichInfo, FSVolumeInfo* info, HFSUniStr255* volumeName,
                      FSRef* rootDirectory)
{
    std::vector<Volume> volumes = volumeTable().volumes();
    const Volume* found = nullptr;
    if (volumeIndex > 0) {
        if (volumeIndex <= volumes.size())
            found = &volumes[volumeIndex - 1];
    } else {
        for (const Volume& candidate : volumes) {
            if (candidate.refNum == volume)
                found = &candidate;
        }
    }
    if (!found)
        return nsvErr;
    if (actualVolume)
        *actualVolume = found->refNum;
    if (info) {
        if (whichInfo & (kFSVolInfoSizes | kFSVolInfoBlocks)) {
            struct statvfs st {};
            if (statvfs(found->mountPoint.c_str(), &st) != 0)
                st = {};
            UInt64 blockSize = st.f_frsize ? st.f_frsize : st.f_bsize;
            if (whichInfo & kFSVolInfoSizes) {
                info->totalBytes = blockSize * st.f_blocks;
                info->freeBytes = blockSize * st.f_bavail;
            }
            if (whichInfo & kFSVolInfoBlocks) {
                info->blockSize = saturated32(blockSize);
                info->totalBlocks = saturated32(st.f_blocks);
                info->freeBlocks = saturated32(st.f_bavail);
            }
        }
        if (whichInfo & kFSVolInfoFlags)
            info->flags = found->readOnly ? kFSVolFlagSoftwareLockedMask : 0;
        if (whichInfo & kFSVolInfoFSInfo) {
            info->signature = 0;
            info->filesystemID = 0;
        }
    }
    if (volumeName && !unitsFromUTF8(found->name, *volumeName))
        volumeName->length = 0;
    if (rootDirectory)
        rootDirectory->path = found->mountPoint;
    return noErr;
}
