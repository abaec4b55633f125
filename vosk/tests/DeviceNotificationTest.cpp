// DeviceNotification and its Cocoa listener: the workspace's mount and unmount notifications,
// driven by the headless back-end's test mounts, reach the listeners with the volume's name.
#include "Vosk/DeviceNotification.h"

#include <AppKit/NSWorkspace.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <OrvoPlatform/MountTable.h>
#include <objc/runtime.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using orvo::platform::MountTable;
using Orvo::Vosk::DeviceNotification;
using Orvo::Vosk::DeviceNotificationListener;
using Orvo::Vosk::OrvoDeviceNotificationListener;

namespace {

using Heard = std::pair<DeviceNotificationListener::eState, std::string>;

struct RecordingListener : DeviceNotificationListener {
    void onVolumeChanged(eState state, const std::string& volumeName) override
    {
        heard.emplace_back(state, volumeName);
        if (action)
            action();
    }
    std::vector<Heard> heard;
    std::function<void()> action;
};

class DeviceNotificationTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(DeviceNotification::init()); }
    void TearDown() override
    {
        for (RecordingListener* listener : {&first, &second, &third})
            remove(listener);
        DeviceNotification::deInit();
        MountTable::shared().reset();
    }

    static void add(DeviceNotificationListener* listener)
    {
        DeviceNotification::m_collListeners.push_back(listener);
    }
    static void remove(DeviceNotificationListener* listener)
    {
        auto& listeners = DeviceNotification::m_collListeners;
        listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
    }
    static void mount(const std::string& path)
    {
        MountTable::shared().mount({path, "/dev/disk2s1", "msdos"});
    }
    static void unmount(const std::string& path) { MountTable::shared().unmount(path); }

    RecordingListener first, second, third;
};

TEST_F(DeviceNotificationTest, TheListenerClassIsBuiltAtStart)
{
    ASSERT_NE(OrvoDeviceNotificationListener::theClass, nullptr);
    const std::string name = class_getName(OrvoDeviceNotificationListener::theClass);
    EXPECT_EQ(name.rfind("ComOrvoCocoaDeviceNotificationListener", 0), 0u) << name;
    EXPECT_EQ(class_getSuperclass(OrvoDeviceNotificationListener::theClass), objc_getClass("NSObject"));
}

TEST_F(DeviceNotificationTest, PathsBelowVolumesGiveTheFolderNameOthersTheWholePath)
{
    add(&first);
    const std::pair<const char*, const char*> cases[] = {
        {"/Volumes/Data", "Data"},
        {"/Volumes/Dätä Disk", "Dätä Disk"},
        {"/Volumes/a/b", "a/b"},
        {"/Volumes/", ""},
        {"/Volumes", "/Volumes"},
        {"/volumes/Data", "/volumes/Data"},
        {"/VolumesX/Data", "/VolumesX/Data"},
        {"/media/me/Stick", "/media/me/Stick"},
    };
    for (const auto& [path, name] : cases) {
        first.heard.clear();
        mount(path);
        unmount(path);
        EXPECT_EQ(first.heard, (std::vector<Heard>{{DeviceNotificationListener::eMounted, name},
                                                   {DeviceNotificationListener::eUnmounted, name}}))
            << path;
    }
}

TEST_F(DeviceNotificationTest, ListenersAreCalledInListOrderReadAgainAfterEachCall)
{
    add(&first);
    add(&second);
    // The first listener adds the third on its first call, which is called in the same pass, and
    // removes it again on its second, before its turn.
    first.action = [&] {
        if (first.heard.size() == 1)
            add(&third);
        else
            remove(&third);
    };
    mount("/Volumes/A");
    EXPECT_EQ(second.heard.size(), 1u);
    EXPECT_EQ(third.heard.size(), 1u);

    unmount("/Volumes/A");
    EXPECT_EQ(first.heard.size(), 2u);
    EXPECT_EQ(second.heard.size(), 2u);
    EXPECT_EQ(third.heard.size(), 1u);
}

TEST_F(DeviceNotificationTest, ASecondInitKeepsTheOneListenerAndDeInitStopsIt)
{
    add(&first);
    const id listener = OrvoDeviceNotificationListener::s_pNSListener;
    ASSERT_NE(listener, nil);
    EXPECT_TRUE(DeviceNotification::init());
    EXPECT_EQ(OrvoDeviceNotificationListener::s_pNSListener, listener);
    mount("/Volumes/Once");
    EXPECT_EQ(first.heard.size(), 1u); // one platform listener: heard once

    DeviceNotification::deInit();
    EXPECT_FALSE(DeviceNotification::m_bInit);
    EXPECT_EQ(OrvoDeviceNotificationListener::s_pNSListener, nil);
    unmount("/Volumes/Once");
    EXPECT_EQ(first.heard.size(), 1u);

    // Started again, it hears again.
    ASSERT_TRUE(DeviceNotification::init());
    mount("/Volumes/Again");
    ASSERT_EQ(first.heard.size(), 2u);
    EXPECT_EQ(first.heard[1].second, "Again");
}

TEST_F(DeviceNotificationTest, OnlyTheWorkspacesNotificationsWithADevicePathArePassedOn)
{
    add(&first);
    NSWorkspace* workspace = NSWorkspace::sharedWorkspace();
    NSNotificationCenter* center = workspace->notificationCenter();
    const auto post = [&](id object, CFTypeRef devicePath) {
        const void* keys[] = {CFSTR("NSDevicePath")};
        const void* values[] = {devicePath};
        CFDictionaryRef userInfo =
            CFDictionaryCreate(nullptr, keys, values, devicePath ? 1 : 0, &kCFTypeDictionaryKeyCallBacks,
                               &kCFTypeDictionaryValueCallBacks);
        center->postNotificationName(NSWorkspaceDidMountNotification, object, (id)userInfo);
        CFRelease(userInfo);
    };
    const int seven = 7;
    CFNumberRef number = CFNumberCreate(nullptr, kCFNumberIntType, &seven);
    center->postNotificationName(NSWorkspaceDidMountNotification, workspace); // no user info
    post(workspace, nullptr);                                                 // no path
    post(workspace, number);                                                  // not a string
    post((id)center, CFSTR("/Volumes/Elsewhere"));                            // about another object
    CFRelease(number);
    EXPECT_TRUE(first.heard.empty());

    post(workspace, CFSTR("/Volumes/Posted"));
    EXPECT_EQ(first.heard, (std::vector<Heard>{{DeviceNotificationListener::eMounted, "Posted"}}));
}

} // namespace
