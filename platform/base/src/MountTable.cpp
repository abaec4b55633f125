#include "OrvoPlatform/MountTable.h"

#include <algorithm>
#include <utility>

namespace orvo::platform {

MountTable& MountTable::shared()
{
    static MountTable s_volumes;
    return s_volumes;
}

std::vector<MountedFileSystem> MountTable::machineMounts() const
{
    std::vector<MountedFileSystem> mounts;
    for (const MountEntry& entry : currentMounts().entries)
        mounts.push_back({entry, false});
    return mounts;
}

std::vector<MountedFileSystem> MountTable::mountedFileSystems() const
{
    std::vector<MountedFileSystem> mounts = machineMounts();
    mounts.insert(mounts.end(), m_collTestMounts.begin(), m_collTestMounts.end());
    return mounts;
}

bool MountTable::mount(MountedFileSystem fs)
{
    if (fs.mountPoint.empty() || fs.mountPoint[0] != '/')
        return false;
    m_collTestMounts.push_back(fs);
    if (m_changeHandler)
        m_changeHandler(fs, true);
    return true;
}

bool MountTable::unmount(const std::string& mountPoint)
{
    auto latest = std::find_if(m_collTestMounts.rbegin(), m_collTestMounts.rend(),
                               [&](const MountedFileSystem& fs) { return fs.mountPoint == mountPoint; });
    if (latest == m_collTestMounts.rend())
        return false;
    MountedFileSystem fs = std::move(*latest);
    m_collTestMounts.erase(std::next(latest).base());
    if (m_changeHandler)
        m_changeHandler(fs, false);
    return true;
}

} // namespace orvo::platform
