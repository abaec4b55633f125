// VolumeManager: the volume list from the mounted file systems, kept current through the device
// notifications of the headless test mounts, and its listeners with their filters.
//
// Test mounts exist only in the layer's mount table, which the File Manager does not see, so most
// tests give the volume manager a File Manager of their own: it names every mount point after its
// last component, as the platform's File Manager names a volume mounted in the folder of volumes,
// and lists the volumes a test mounted. The last test uses the real one.
#include "Vosk/VolumeManager.h"

#include <CoreServices/Files.h>
#include <OrvoPlatform/MountTable.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Vosk/FileName.h"
#include "Vosk/StringUtil.h"

using namespace Orvo::Vosk;
using orvo::platform::MountTable;

namespace Orvo::Vosk {
bool operator==(const VolumeInfo& a, const VolumeInfo& b)
{
    return a.name == b.name && a.kind == b.kind && a.reference == b.reference;
}
void PrintTo(const VolumeInfo& info, std::ostream* os)
{
    *os << "{" << info.name << ", " << info.kind << ", " << info.reference << "}";
}
} // namespace Orvo::Vosk

namespace {

using Heard = std::pair<eVolumeChange, VolumeInfo>;

struct RecordingListener : VolumeManager::Listener {
    explicit RecordingListener(std::vector<std::string>* calls = nullptr, std::string label = {})
        : calls(calls), label(std::move(label))
    {
    }
    void onVolumeChange(eVolumeChange change, const VolumeInfo& info) override
    {
        heard.emplace_back(change, info);
        if (calls)
            calls->push_back(label);
        if (action)
            action();
    }
    std::vector<Heard> heard;
    std::vector<std::string>* calls;
    std::string label;
    std::function<void()> action;
};

// The colon path of the home folder without its final ':'.
std::string homeVolumeName()
{
    const char* home = std::getenv("HOME");
    std::string name = FileName::POSIX2HFSPath(reinterpret_cast<const unsigned char*>(home ? home : ""));
    if (!name.empty() && name.back() == ':')
        name.pop_back();
    return name;
}

class VolumeManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_fileManagerVolumes.clear();
        DETAIL::s_volumeCatalogue = {&findVolume, &colonPathOf};
        ASSERT_TRUE(DeviceNotification::init());
    }
    void TearDown() override
    {
        VolumeManager::deInit();
        DeviceNotification::deInit();
        MountTable::shared().reset();
        DETAIL::s_volumeCatalogue = DETAIL::VolumeCatalogue::fileManager();
    }

    static int findVolume(const std::string& name)
    {
        auto volume = s_fileManagerVolumes.find(name);
        return volume == s_fileManagerVolumes.end() ? 0 : volume->second;
    }
    static std::string colonPathOf(const std::string& posixPath)
    {
        return posixPath.substr(posixPath.rfind('/') + 1);
    }

    // Mounts a file system at the mount point (below "/Volumes/" unless it is absolute); the File
    // Manager lists it under `name` unless that is empty. Answers the volume's reference.
    int mount(const std::string& name, const char* type, std::string mountPoint = {})
    {
        if (mountPoint.empty())
            mountPoint = "/Volumes/" + name;
        int reference = 0;
        if (!name.empty())
            reference = s_fileManagerVolumes[name] = m_nextReference--;
        MountTable::shared().mount({mountPoint, "/dev/disk3s1", type});
        return reference;
    }
    void unmount(const std::string& name)
    {
        s_fileManagerVolumes.erase(name);
        MountTable::shared().unmount("/Volumes/" + name);
    }

    static std::vector<VolumeInfo> volumes()
    {
        std::lock_guard<std::recursive_mutex> lock(volumeInfoMutex);
        return VolumeManager::s_collVolumeInfos;
    }

    static std::map<std::string, int> s_fileManagerVolumes;
    int m_nextReference = -200;
};
std::map<std::string, int> VolumeManagerTest::s_fileManagerVolumes;

TEST_F(VolumeManagerTest, ListsTheHomeFolderFirstThenTheVolumesByTheirFileSystem)
{
    const int data = mount("Data", "vfat");
    const int backup = mount("Backup", "ext4");
    const int share = mount("Share", "cifs");
    const int films = mount("Films", "udf");
    const int disc = mount("Disc", "iso9660");
    const int music = mount("Music CD", "cddafs");
    const int accented = mount("Dätä", "hfsplus");
    mount("Scratch", "tmpfs");                   // a type that is not listed
    mount("", "vfat", "/Volumes/Ghost");         // no volume of the File Manager's
    mount("Servers", "nfs", "/Network/Servers"); // below /Network and /automount
    mount("Home", "nfs", "/automount/Home");

    ASSERT_TRUE(VolumeManager::init());
    EXPECT_EQ(volumes(), (std::vector<VolumeInfo>{{homeVolumeName(), VolumeInfo::eHomeFolder, 0},
                                                  {"Data", VolumeInfo::eLocalDisk, data},
                                                  {"Backup", VolumeInfo::eLocalDisk, backup},
                                                  {"Share", VolumeInfo::eNetworkVolume, share},
                                                  {"Films", VolumeInfo::eOpticalDisc, films},
                                                  {"Disc", VolumeInfo::eOpticalDisc, disc},
                                                  {"Music CD", VolumeInfo::eAudioCD, music},
                                                  {"Dätä", VolumeInfo::eLocalDisk, accented}}));
}

TEST_F(VolumeManagerTest, MountsAndUnmountsKeepTheListCurrent)
{
    ASSERT_TRUE(VolumeManager::init());
    RecordingListener listener;
    VolumeManager::addListener({"", 0, 0, &listener});

    const int data = mount("Data", "vfat");
    const VolumeInfo entry{"Data", VolumeInfo::eLocalDisk, data};
    EXPECT_EQ(volumes().back(), entry);
    ASSERT_EQ(listener.heard, (std::vector<Heard>{{eVolumeAdded, entry}}));

    const int share = mount("Share", "smbfs");
    unmount("Data");
    const std::vector<VolumeInfo> listed = volumes();
    EXPECT_EQ(listed.back(), (VolumeInfo{"Share", VolumeInfo::eNetworkVolume, share}));
    EXPECT_EQ(std::count(listed.begin(), listed.end(), entry), 0);
    ASSERT_EQ(listener.heard.size(), 3u);
    EXPECT_EQ(listener.heard[2], (Heard{eVolumeRemoved, entry}));
}

TEST_F(VolumeManagerTest, MountsTheFileManagerDoesNotConfirmChangeNothing)
{
    ASSERT_TRUE(VolumeManager::init());
    RecordingListener listener;
    VolumeManager::addListener({"", 0, 0, &listener});
    const std::vector<VolumeInfo> before = volumes();

    // A volume the File Manager does not list, and one mounted elsewhere than below /Volumes/,
    // whose whole path is no volume name: their mounts are not heard.
    mount("", "vfat", "/Volumes/Ghost");
    mount("", "vfat", "/media/me/Stick");
    EXPECT_TRUE(listener.heard.empty());
    // A volume the File Manager still lists after its unmount is not removed.
    const int kept = mount("Kept", "vfat");
    MountTable::shared().unmount("/Volumes/Kept");
    EXPECT_EQ(volumes().back(), (VolumeInfo{"Kept", VolumeInfo::eLocalDisk, kept}));
    listener.heard.clear();

    // Their unmounts reach the listeners as removals that match no entry.
    MountTable::shared().unmount("/Volumes/Ghost");
    MountTable::shared().unmount("/media/me/Stick");
    EXPECT_EQ(listener.heard, (std::vector<Heard>{{eVolumeRemoved, {"Ghost", 0, 0}},
                                                  {eVolumeRemoved, {"/media/me/Stick", 0, 0}}}));
    EXPECT_EQ(volumes().size(), before.size() + 1);
}

TEST_F(VolumeManagerTest, ListenersHearTheVolumesTheyAskForLastRegisteredFirst)
{
    const int data = mount("Data", "vfat");
    const int other = mount("Other", "vfat");
    ASSERT_TRUE(VolumeManager::init());
    std::vector<std::string> calls;
    struct Case {
        VolumeManager::ListenerEntry entry;
        bool hears;
    };
    std::vector<RecordingListener> listeners;
    listeners.reserve(8);
    const std::vector<std::pair<const char*, Case>> cases = {
        {"any", {{"", 0, 0, nullptr}, true}},
        {"name", {{"Data", 0, 0, nullptr}, true}},
        {"other name", {{"data", 0, 0, nullptr}, false}},
        {"kind", {{"", VolumeInfo::eLocalDisk | VolumeInfo::eNetworkVolume, 0, nullptr}, true}},
        {"other kind", {{"", VolumeInfo::eOpticalDisc, 0, nullptr}, false}},
        {"reference", {{"", 0, data, nullptr}, true}},
        {"other reference", {{"", 0, other, nullptr}, false}},
        {"all three", {{"Data", VolumeInfo::eLocalDisk, data, nullptr}, true}},
    };
    std::vector<std::string> expected;
    for (const auto& [label, c] : cases) {
        listeners.emplace_back(&calls, label);
        VolumeManager::ListenerEntry entry = c.entry;
        entry.listener = &listeners.back();
        VolumeManager::addListener(entry);
        if (c.hears)
            expected.insert(expected.begin(), label);
    }
    VolumeManager::onVolumeChange(eVolumeRemoved, {"Data", 0, 0});
    EXPECT_EQ(calls, expected);
    // The listeners hear the list's kind and reference.
    EXPECT_EQ(listeners[0].heard,
              (std::vector<Heard>{{eVolumeRemoved, {"Data", VolumeInfo::eLocalDisk, data}}}));

    // Removed listeners hear nothing more; deInit drops the rest.
    calls.clear();
    VolumeManager::removeListener(&listeners[0]);
    VolumeManager::onVolumeChange(eVolumeAdded, {"Other", 0, other});
    EXPECT_EQ(calls, (std::vector<std::string>{"other reference", "kind"}));
    VolumeManager::deInit();
    EXPECT_TRUE(VolumeManager::s_collListeners.empty());
}

TEST_F(VolumeManagerTest, ListenersMayCallBackIntoTheManager)
{
    ASSERT_TRUE(VolumeManager::init());
    std::vector<std::string> calls;
    RecordingListener first(&calls, "first"), second(&calls, "second"), third(&calls, "third");
    VolumeManager::addListener({"", 0, 0, &first});
    VolumeManager::addListener({"", 0, 0, &second});
    VolumeManager::addListener({"", 0, 0, &third});

    // The volume list is free while listeners run: another thread can take its lock.
    bool listFree = false;
    third.action = [&] {
        std::thread([&] {
            listFree = volumeInfoMutex.try_lock();
            if (listFree)
                volumeInfoMutex.unlock();
        }).join();
        // Removing itself and the next one to be called.
        VolumeManager::removeListener(&third);
        VolumeManager::removeListener(&second);
    };
    mount("Data", "vfat");
    EXPECT_TRUE(listFree);
    EXPECT_EQ(calls, (std::vector<std::string>{"third", "first"}));
}

TEST_F(VolumeManagerTest, DeInitLeavesTheDeviceNotificationsAndEmptiesTheLists)
{
    ASSERT_TRUE(VolumeManager::init());
    auto& notificationListeners = DeviceNotification::m_collListeners;
    ASSERT_EQ(std::count(notificationListeners.begin(), notificationListeners.end(),
                         &VolumeManager::s_aDeviceNotificationHelper),
              1);
    RecordingListener listener;
    VolumeManager::addListener({"", 0, 0, &listener});

    VolumeManager::deInit();
    EXPECT_FALSE(VolumeManager::s_bInit);
    EXPECT_EQ(std::count(notificationListeners.begin(), notificationListeners.end(),
                         &VolumeManager::s_aDeviceNotificationHelper),
              0);
    EXPECT_TRUE(volumes().empty());
    VolumeManager::addListener({"", 0, 0, &listener});
    mount("Data", "vfat");
    VolumeManager::onVolumeChange(eVolumeAdded, {"Data", 0, 1});
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_TRUE(volumes().empty());
    VolumeManager::removeListener(&listener);

    // Without device notifications the manager keeps its list but hears no mounts.
    DeviceNotification::deInit();
    ASSERT_TRUE(VolumeManager::init());
    EXPECT_EQ(std::count(notificationListeners.begin(), notificationListeners.end(),
                         &VolumeManager::s_aDeviceNotificationHelper),
              0);
    EXPECT_EQ(volumes().back().name, "Data");
}

TEST_F(VolumeManagerTest, TheFileManagersVolumesAreFoundByTheirNames)
{
    DETAIL::s_volumeCatalogue = DETAIL::VolumeCatalogue::fileManager();
    ASSERT_TRUE(VolumeManager::init());
    const std::vector<VolumeInfo> listed = volumes();
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed[0], (VolumeInfo{homeVolumeName(), VolumeInfo::eHomeFolder, 0}));

    // Each volume of the File Manager's walk is found by its name (the first of equal names).
    std::map<std::string, int> walked;
    for (ItemCount index = 1;; ++index) {
        HFSUniStr255 name;
        FSVolumeRefNum reference = 0;
        if (FSGetVolumeInfo(kFSInvalidVolumeRefNum, index, &reference, kFSVolInfoNone, nullptr, &name,
                            nullptr) != noErr)
            break;
        walked.emplace(StringUtil::fromUTF(name.unicode, name.length), reference);
    }
    ASSERT_FALSE(walked.empty()); // the root volume at least
    for (const auto& [name, reference] : walked)
        EXPECT_EQ(DETAIL::s_volumeCatalogue.findVolume(name), reference) << name;
    EXPECT_EQ(DETAIL::s_volumeCatalogue.findVolume("no such volume \x01"), 0);
    for (size_t i = 1; i < listed.size(); ++i) {
        EXPECT_EQ(walked.count(listed[i].name), 1u) << listed[i].name;
        EXPECT_EQ(listed[i].reference, walked[listed[i].name]);
    }
}

} // namespace
