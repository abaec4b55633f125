// The volume list of the File Manager: the root file system and the mounted file systems that
// the colon path style names as volumes, from /proc/self/mountinfo, read again when the kernel
// reports a change of the mount table.
#include <CoreServices/Files.h>

#include "FileManagerInternal.h"

#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <string_view>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace orvo::services {

namespace {

struct Volume {
    std::string name;       // colon-style name
    std::string mountPoint; // absolute POSIX path
    bool readOnly = false;
    FSVolumeRefNum refNum = 0;
};

// A mountinfo field with its octal escapes (\040 for a space) decoded.
std::string unescapeField(std::string_view field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && field.size() - i >= 4 && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>((field[i + 1] - '0') << 6 | (field[i + 2] - '0') << 3 |
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Fields 5 (mount point) and 6 (mount options) of a mountinfo line; false when it has fewer.
bool parseLine(std::string_view line, std::string& mountPoint, bool& readOnly)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (fields.size() < 6 && start <= line.size()) {
        size_t end = line.find(' ', start);
        end = end == std::string_view::npos ? line.size() : end;
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    if (fields.size() < 6 || fields[4].empty())
        return false;
    mountPoint = unescapeField(fields[4]);
    std::string_view options = fields[5];
    readOnly = options == "ro" || options.substr(0, 3) == "ro,";
    return true;
}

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
    // A copy of the current list.
    std::vector<Volume> volumes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_fd < 0)
            m_fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        bool changed = false;
        if (m_fd >= 0) {
            pollfd events{m_fd, POLLPRI, 0};
            changed = poll(&events, 1, 0) > 0 && (events.revents & (POLLPRI | POLLERR));
        }
        if (!m_bLoaded || changed)
            reload();
        return m_collVolumes;
    }

private:
    void reload()
    {
        std::string text;
        if (m_fd >= 0 && lseek(m_fd, 0, SEEK_SET) == 0) {
            char buffer[8192];
            ssize_t n;
            while ((n = read(m_fd, buffer, sizeof buffer)) > 0)
                text.append(buffer, static_cast<size_t>(n));
        }
        // The root comes first even when the table does not list it (a chroot).
        std::vector<std::pair<std::string, bool>> mounts{{"/", false}};
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            end = end == std::string::npos ? text.size() : end;
            std::string mountPoint;
            bool readOnly = false;
            if (parseLine(std::string_view(text).substr(start, end - start), mountPoint, readOnly)) {
                if (mountPoint == "/")
                    mounts[0].second = readOnly;
                else
                    mounts.emplace_back(std::move(mountPoint), readOnly);
            }
            start = end + 1;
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
        m_bLoaded = true;
    }

    std::mutex m_mutex;
    int m_fd = -1;
    bool m_bLoaded = false;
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

} // namespace orvo::services

using namespace orvo::services;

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
