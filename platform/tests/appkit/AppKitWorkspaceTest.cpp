// NSWorkspace: mount and unmount notifications from the headless test mounts, the list of mounted
// file systems and the facts about the file system that holds a path.
#include <AppKit/NSWorkspace.h>
#include <OrvoPlatform/MountTable.h>

#include <CoreFoundation/CFDictionary.h>
#include <objc/runtime.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using orvo::platform::MountedFileSystem;
using orvo::platform::MountTable;

// Mounts and unmounts file systems by hand in the shared MountTable and watches the effect through
// NSWorkspace. An observer class built at run time adds one Heard to g_heard for each notification
// it gets, and the fixture registers it with the workspace's own centre and with the default one.
// Notifications have arrived by the time mount() or unmount() returns, so the checks follow at
// once with no run loop. The path list and the file system facts are compared with the table in
// the same way. TearDown resets the table, because the whole process shares it.
struct Heard {
    std::string name;
    id object;
    std::string devicePath;
};
std::vector<Heard> g_heard;

std::string utf8Of(NSString* text)
{
    // Both a nil string and one without a UTF-8 form end up as "(nil)", so a missing value shows
    // in a failed comparison instead of crashing it.
    const char* utf8 = text ? text->UTF8String() : nullptr;
    return utf8 ? utf8 : "(nil)";
}

Class observerClass()
{
    // The class name can be registered only once per process, so later fixtures reuse the first
    // result.
    static const Class s_class = [] {
        Class cls = objc_allocateClassPair(objc_getClass("NSObject"), "WorkspaceTestObserver", 0);
        // The unary plus turns the lambda into a plain function pointer.
        objc::addMethod(
            cls, sel("observe:"), +[](id, SEL, NSNotification* notification) {
                // The dictionary is read through CoreFoundation. With no user info the path stays
                // nil and is recorded as "(nil)".
                auto userInfo = (CFDictionaryRef)NSNotificationUserInfo::userInfo(notification);
                auto path = userInfo ? (NSString*)CFDictionaryGetValue(userInfo, CFSTR("NSDevicePath")) : nil;
                // The object is kept as a bare pointer without a retain, good for comparing
                // identity only.
                g_heard.push_back({utf8Of(notification->name()), notification->object(), utf8Of(path)});
            });
        objc_registerClassPair(cls);
        return cls;
    }();
    return s_class;
}

std::vector<std::string> stringsOf(NSArray* array)
{
    std::vector<std::string> strings;
    for (NSUInteger i = 0; i < array->count(); ++i)
        strings.push_back(utf8Of((NSString*)array->objectAtIndex(i)));
    return strings;
}

MountedFileSystem testMount(const char* mountPoint, const char* type, bool readOnly = false,
                            bool removable = false)
{
    // The device is the same for each test mount, so mounts differ only by mount point, type and
    // the two flags.
    return {mountPoint, "/dev/test", type, readOnly, removable};
}

class AppKitWorkspace : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_heard.clear();
        m_pool = objc_autoreleasePoolPush();
        m_observer = msg<id>(observerClass(), sel("new"));
        // Two centres times two names make four registrations; the nil object accepts any sender.
        for (NSNotificationCenter* center :
             {m_workspace->notificationCenter(), NSNotificationCenter::defaultCenter()})
            for (NSString* name : {NSWorkspaceDidMountNotification, NSWorkspaceDidUnmountNotification})
                center->addObserver(m_observer, sel("observe:"), name, nil);
    }
    void TearDown() override
    {
        volumes().reset();
        // A notification centre does not retain its observers, so the observer leaves both centres
        // before it is released.
        m_workspace->notificationCenter()->removeObserver(m_observer);
        NSNotificationCenter::defaultCenter()->removeObserver(m_observer);
        objc_release(m_observer);
        objc_autoreleasePoolPop(m_pool);
    }

    static MountTable& volumes() { return MountTable::shared(); }

    // Set when the fixture is constructed, so SetUp can already use it.
    NSWorkspace* m_workspace = NSWorkspace::sharedWorkspace();
    id m_observer = nil;
    void* m_pool = nullptr;
};

TEST_F(AppKitWorkspace, IsSharedWithACentreOfItsOwn)
{
    EXPECT_EQ(NSWorkspace::sharedWorkspace(), m_workspace);
    ASSERT_NE(m_workspace->notificationCenter(), nil);
    EXPECT_EQ(m_workspace->notificationCenter(), m_workspace->notificationCenter());
    EXPECT_NE(m_workspace->notificationCenter(), NSNotificationCenter::defaultCenter());
}

TEST_F(AppKitWorkspace, TestMountsPostToTheWorkspaceCentreOnly)
{
    ASSERT_TRUE(volumes().mount(testMount("/media/t/Data Disk", "vfat")));
    // The observer listens at both centres, so a notification that also went to the default centre
    // would make this 2.
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0].name, "NSWorkspaceDidMountNotification");
    EXPECT_EQ(g_heard[0].object, (id)m_workspace);
    EXPECT_EQ(g_heard[0].devicePath, "/media/t/Data Disk");

    ASSERT_TRUE(volumes().unmount("/media/t/Data Disk"));
    ASSERT_EQ(g_heard.size(), 2u);
    EXPECT_EQ(g_heard[1].name, "NSWorkspaceDidUnmountNotification");
    EXPECT_EQ(g_heard[1].devicePath, "/media/t/Data Disk");

    // Nothing is mounted there any more; relative mount points are refused; neither posts.
    EXPECT_FALSE(volumes().unmount("/media/t/Data Disk"));
    EXPECT_FALSE(volumes().mount(testMount("media/t/x", "vfat")));
    EXPECT_FALSE(volumes().mount(testMount("", "vfat")));
    // Still the one mount and the one unmount from above: the three refused calls added nothing.
    EXPECT_EQ(g_heard.size(), 2u);
}

TEST_F(AppKitWorkspace, ListsTheMachinesMountsThenTheTestMountsEachOnce)
{
    std::vector<std::string> expected;
    // The machine may have several mounts on one point. Only the first is kept, and a linear
    // search instead of a set preserves the table's order.
    for (const MountedFileSystem& fs : volumes().mountedFileSystems())
        if (std::find(expected.begin(), expected.end(), fs.mountPoint) == expected.end())
            expected.push_back(fs.mountPoint);
    EXPECT_EQ(stringsOf(m_workspace->mountedLocalVolumePaths()), expected);

    ASSERT_TRUE(volumes().mount(testMount("/media/t/A", "vfat")));
    ASSERT_TRUE(volumes().mount(testMount("/mnt/share", "cifs")));
    // A second mount on a point in use is accepted and stacked, so three mounts add at most two
    // paths.
    ASSERT_TRUE(volumes().mount(testMount("/media/t/A", "ext4"))); // over the first
    // The search covers a machine that already has one of these mount points: the path then keeps
    // its earlier place.
    std::vector<std::string> mounted = expected;
    for (const char* mountPoint : {"/media/t/A", "/mnt/share"})
        if (std::find(mounted.begin(), mounted.end(), mountPoint) == mounted.end())
            mounted.push_back(mountPoint);
    EXPECT_EQ(stringsOf(m_workspace->mountedLocalVolumePaths()), mounted);

    // Unmounting takes the latest mount away; the one beneath shows again.
    ASSERT_TRUE(volumes().unmount("/media/t/A"));
    NSString* type = nil;
    ASSERT_TRUE(m_workspace->getFileSystemInfoForPath(NSSTR("/media/t/A"), nullptr, nullptr, nullptr, nullptr,
                                                      &type));
    // The vfat mount answers again under the name msdos, so it was the ext4 one on top that went
    // away.
    EXPECT_EQ(utf8Of(type), "msdos");
    volumes().reset();
    EXPECT_EQ(stringsOf(m_workspace->mountedLocalVolumePaths()), expected);
    // Three mounts and one unmount.
    EXPECT_EQ(g_heard.size(), 4u); // reset posts nothing
}

TEST_F(AppKitWorkspace, TellsTheFileSystemThatHoldsAPath)
{
    // The flags are read-only, then removable: this one is writable and removable, while the one
    // nested inside it is read-only and not removable.
    ASSERT_TRUE(volumes().mount(testMount("/media/t/Stick", "vfat", false, true)));
    ASSERT_TRUE(volumes().mount(testMount("/media/t/Stick/inner", "iso9660", true)));
    ASSERT_TRUE(volumes().mount(testMount("/mnt/net", "cifs")));
    ASSERT_TRUE(volumes().mount(testMount("/mnt/home", "btrfs")));
    ASSERT_TRUE(volumes().mount(testMount("/mnt/odd", "fuse.sshfs")));

    // The type is the name NSWorkspace reports and the description the one from the mount table;
    // fuse.sshfs has no other name and passes unchanged. The innermost mount that contains the
    // path decides: inner/x belongs to the iso9660 mount, while innerx only shares its letters and
    // falls back to Stick. The files need not exist, as the mounts are mere table entries.
    struct Case {
        const char* path;
        const char* type;
        const char* description;
        BOOL removable, writable, unmountable;
    } cases[] = {
        {"/media/t/Stick", "msdos", "vfat", YES, YES, YES},
        {"/media/t/Stick/a/b.txt", "msdos", "vfat", YES, YES, YES},
        {"/media/t/Stick/inner/x", "cd9660", "iso9660", NO, NO, YES},
        {"/media/t/Stick/innerx", "msdos", "vfat", YES, YES, YES}, // a prefix by whole components only
        {"/mnt/net/doc", "smbfs", "cifs", NO, YES, YES},
        {"/mnt/home", "ufs", "btrfs", NO, YES, YES},
        {"/mnt/odd", "fuse.sshfs", "fuse.sshfs", NO, YES, YES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        BOOL removable = 2, writable = 2, unmountable = 2;
        // Starts as nil, which reads as "(nil)" and matches no row, so a result the call failed to
        // write is noticed.
        NSString* description = nil;
        NSString* type = nil;
        ASSERT_TRUE(m_workspace->getFileSystemInfoForPath(NSString::stringWithUTF8String(c.path), &removable,
                                                          &writable, &unmountable, &description, &type));
        EXPECT_EQ(utf8Of(type), c.type);
        EXPECT_EQ(utf8Of(description), c.description);
        EXPECT_EQ(removable, c.removable);
        EXPECT_EQ(writable, c.writable);
        EXPECT_EQ(unmountable, c.unmountable);
    }

    // The root holds what no other mount holds and cannot be unmounted.
    BOOL unmountable = YES;
    EXPECT_TRUE(
        m_workspace->getFileSystemInfoForPath(NSSTR("/"), nullptr, nullptr, &unmountable, nullptr, nullptr));
    // The variable started as YES, so the NO must have been written by the call, although the
    // other results were not asked for.
    EXPECT_EQ(unmountable, NO);

    // Relative paths and nil answer NO and leave the results alone.
    NSString* type = NSSTR("untouched");
    // The type is set beforehand so that a refused call that still wrote a result would show
    // below.
    EXPECT_FALSE(m_workspace->getFileSystemInfoForPath(NSSTR("media/t/Stick"), nullptr, nullptr, nullptr,
                                                       nullptr, &type));
    EXPECT_FALSE(m_workspace->getFileSystemInfoForPath(nil, nullptr, nullptr, nullptr, nullptr, &type));
    EXPECT_EQ(utf8Of(type), "untouched");
}

} // namespace
