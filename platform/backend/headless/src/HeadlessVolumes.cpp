#include "OrvoPlatform/HeadlessVolumes.h"

#include <OrvoPlatform/MountInfo.h>


#include <algorithm>
#include <utility>

namespace orvo::platform::headless {

HeadlessVolumes& HeadlessVolumes::shared()
{
    static HeadlessVolumes s_volumes;
    return s_volumes;
}

std::vector<MountedFileSystem> HeadlessVolumes::machineMounts() const
{
    std::vector<MountedFileSystem> mounts;
    for (const MountEntry& entry : currentMounts().entries)
        mounts.push_back({entry.mountPoint, entry.source, entry.type, entry.readOnly, false});
    return mounts;
}

std::vector<MountedFileSystem> HeadlessVolumes::mountedFileSystems() const
{
    std::vector<MountedFileSystem> mounts = machineMounts();
    mounts.insert(mounts.end(), m_collTestMounts.begin(), m_collTestMounts.end());
    return mounts;
}

bool HeadlessVolumes::mount(MountedFileSystem fs)
{
    if (fs.mountPoint.empty() || fs.mountPoint[0] != '/')
        return false;
    m_collTestMounts.push_back(fs);
    if (m_changeHandler)
        m_changeHandler(fs, true);
    return true;
}

bool HeadlessVolumes::unmount(const std::string& mountPoint)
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

} // namespace orvo::platform::headless
