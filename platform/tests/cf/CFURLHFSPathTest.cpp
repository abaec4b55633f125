// The colon ("HFS") path style of CFURL: the mapping table, volumes from the mount table, and
// round trips through real files named in NFC and NFD.
#include <CoreFoundation/CFURL.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "../corefoundation/src/CFURLPathStyle.h"
#include "cf/CFTestSupport.h"

namespace {

using cf_test::own;
using cf_test::str;
using cf_test::utf8;
using orvo::platform::cf::pathstyle::colonToPOSIX;
using orvo::platform::cf::pathstyle::kRootVolumeName;
using orvo::platform::cf::pathstyle::posixToColon;
using orvo::platform::cf::pathstyle::Volume;

// Checks the translation between slash paths and colon paths at two levels. The mapping functions
// run against this fixed volume table, whose entries cover a space, a ':' in a folder name,
// non-ASCII letters and one volume mounted inside another. The CFURL calls are then tested on the
// running system, with real files in a temporary folder, because which Unicode form of a name
// comes back depends on the files present. Mount table parsing is tested from a literal text.
const std::vector<Volume> kVolumes = {
    {kRootVolumeName, "/"},
    {"USB Stick", "/media/nobody-here/USB Stick"},
    {"data/1", "/mnt/nowhere-data:1"},
    {"Gr\xC3\xBC\xC3\x9F"
     "e",
     "/mnt/nowhere/Gr\xC3\xBC\xC3\x9F"
     "e"},
    {"inner", "/mnt/nowhere/Gr\xC3\xBC\xC3\x9F"
              "e/inner"},
};

// Expected values for relative paths are built from this, so the tests pass from whatever folder
// they are started in. Gives an empty string if getcwd fails.
std::string cwd()
{
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

TEST(CFURLHFSPath, MapsPOSIXPathsBothWays)
{
    struct Case {
        const char* posix;
        bool isDirectory;
        const char* colon;
        bool roundTrips; // colon -> POSIX gives the POSIX text back
    };
    const std::string root = kRootVolumeName;
    // The deepest mount point that matches whole components wins: ".../inner/z" belongs to
    // "inner", but ".../innerx" only shares its first letters and stays on the outer volume. A ':'
    // inside a POSIX name becomes '/' in the colon form, and back. "/tmp//dir" cannot round trip
    // because the doubled slash is collapsed.
    const Case cases[] = {
        {"/", false, "File System", true},
        {"/", true, "File System:", true},
        {"/tmp/a b/x.txt", false, "File System:tmp:a b:x.txt", true},
        {"/tmp/dir/", true, "File System:tmp:dir:", true},
        {"/tmp//dir", false, "File System:tmp:dir", false},
        {"/tmp/a:b/c/d", false, "File System:tmp:a/b:c:d", true},
        {"/media/nobody-here/USB Stick", false, "USB Stick", true},
        {"/media/nobody-here/USB Stick/", true, "USB Stick:", true},
        {"/media/nobody-here/USB Stick/a/b.txt", false, "USB Stick:a:b.txt", true},
        {"/media/nobody-here/other/x", false, "File System:media:nobody-here:other:x", true},
        {"/mnt/nowhere-data:1/x", false, "data/1:x", true},
        {"/mnt/nowhere/Gr\xC3\xBC\xC3\x9F"
         "e/inner/z",
         false, "inner:z", true},
        {"/mnt/nowhere/Gr\xC3\xBC\xC3\x9F"
         "e/innerx",
         false,
         "Gr\xC3\xBC\xC3\x9F"
         "e:innerx",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.posix);
        std::string colon;
        ASSERT_TRUE(posixToColon(c.posix, c.isDirectory, kVolumes, colon));
        EXPECT_EQ(colon, c.colon);
        std::string posix;
        // Starts from the expected colon text, not the computed one, so each direction is judged
        // by itself.
        ASSERT_TRUE(colonToPOSIX(c.colon, kVolumes, posix));
        if (c.roundTrips) {
            EXPECT_EQ(posix, c.posix);
        }
    }
}

TEST(CFURLHFSPath, ResolvesVolumeNamesAndRelativePaths)
{
    struct Case {
        const char* colon;
        // Owns its text because some values are concatenated from cwd() at run time.
        std::string posix;
    };
    // The part before the first ':' is looked up as a volume name regardless of letter case and
    // Unicode form, and the result takes the spelling of the mount point. A leading ':' means
    // relative to the current folder. A name without any ':' is tried as a volume first and
    // otherwise taken as a file in that folder.
    const Case cases[] = {
        {"usb stick:a", "/media/nobody-here/USB Stick/a"}, // letter case
        {"GRU\xCC\x88\xC3\x9F"
         "E:a",
         "/mnt/nowhere/Gr\xC3\xBC\xC3\x9F"
         "e/a"},                                       // NFD, letter case
        {"USB STICK", "/media/nobody-here/USB Stick"}, // a volume without ':'
        {"notes.txt", cwd() + "/notes.txt"},           // a file in the current folder
        {":a:b", cwd() + "/a/b"},
        {":a:", cwd() + "/a/"},
        {"File System:inner:x", "/inner/x"}, // a folder of the root, not the volume "inner"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colon);
        std::string posix;
        ASSERT_TRUE(colonToPOSIX(c.colon, kVolumes, posix));
        EXPECT_EQ(posix, c.posix);
    }
}

TEST(CFURLHFSPath, RefusesPathsWithoutAForm)
{
    std::string out;
    // Refused are the empty path, unknown volumes, empty components such as "a::b", and the names
    // "." and "..", which would act as navigation once written with slashes.
    for (const char* colon : {"", "Nowhere:a", "Nowhere:", "File System::a", "File System:a::b", "::a",
                              "File System:..:etc", "File System:a:.:b", "USB Stick::"}) {
        SCOPED_TRACE(colon);
        EXPECT_FALSE(colonToPOSIX(colon, kVolumes, out));
    }
    // The explicit length carries the NUL into the string; a plain literal would end after "a" and
    // be accepted.
    EXPECT_FALSE(colonToPOSIX(std::string("File System:a\0b", 16), kVolumes, out));
    // The other direction takes only absolute paths without "." or ".." components.
    for (const char* posix : {"", "tmp/a", "/tmp/../etc", "/tmp/./a"}) {
        SCOPED_TRACE(posix);
        EXPECT_FALSE(posixToColon(posix, false, kVolumes, out));
    }

    auto url = [](const char* colon) {
        return own(CFURLCreateWithFileSystemPath(nullptr, str(colon).get(), kCFURLHFSPathStyle, false));
    };
    // A path that cannot be mapped yields no URL at all.
    EXPECT_EQ(url("No Such Volume Here:a"), nullptr);
    EXPECT_EQ(url("File System:a::b"), nullptr);

    // Both texts parse as URLs, but one has a scheme other than file and the other has no scheme,
    // so neither has a colon path.
    for (const char* text : {"http://host/tmp/a", "tmp/a"}) {
        SCOPED_TRACE(text);
        auto notAFile = own(CFURLCreateWithString(nullptr, str(text).get(), nullptr));
        ASSERT_NE(notAFile, nullptr);
        EXPECT_EQ(CFURLCopyFileSystemPath(notAFile.get(), kCFURLHFSPathStyle), nullptr);
    }
    // URL schemes ignore letter case, so this still counts as a file URL.
    auto upperCase = own(CFURLCreateWithString(nullptr, CFSTR("FILE:///tmp"), nullptr));
    EXPECT_EQ(utf8(own(CFURLCopyFileSystemPath(upperCase.get(), kCFURLHFSPathStyle)).get()),
              "File System:tmp");
}

TEST(CFURLHFSPath, VolumesComeFromMountsBelowTheVolumeFolders)
{
    // The fifth field is the mount point, with a space written as \040; the doubled backslash puts
    // that escape into the text literally. Mounts outside the volume folders, such as /proc and
    // /home, are passed over.
    const char* mountInfo =
        "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
        "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "40 28 8:17 / /home rw - ext4 /dev/sdb1 rw\n"
        "41 28 8:33 / /media/anna/USB\\040Stick rw,nosuid shared:1 - vfat /dev/sdc1 rw\n"
        "42 28 8:34 / /run/media/anna/usb\\040stick rw - vfat /dev/sdd1 rw\n" // same name but case
        "43 28 8:35 / /mnt/a:b rw - ext4 /dev/sde1 rw\n"                      // ':' in the name
        "44 28 8:36 / /mnt/file\\040system rw - ext4 /dev/sdf1 rw\n"          // the root's name
        "45 28 8:37 / /mnt/Cafe\xCC\x81 rw - ext4 /dev/sdg1 rw\n"             // NFD
        "46 28 8:38 / /mnt/Caf\xC3\xA9 rw - ext4 /dev/sdh1 rw\n"              // the same name in NFC
        "47 28 8:39 / /mnt rw - ext4 /dev/sdi1 rw\n"                          // the folder itself
        "48 28 8:40 / /mnt/bad\xFF rw - ext4 /dev/sdj1 rw\n"                  // not UTF-8
        "49 28 8:41 / /media/anna/Disk/Inner rw - ext4 /dev/sdk1 rw\n"
        "truncated line\n";
    // Seven of the twelve complete lines drop out, leaving five volumes. When names clash,
    // ignoring case and Unicode form, the earlier entry stays, and the root's name cannot be
    // taken. The root comes first although /proc precedes it in the text.
    const std::vector<Volume> expected = {
        {kRootVolumeName, "/"},
        {"USB Stick", "/media/anna/USB Stick"},
        {"a/b", "/mnt/a:b"},
        {"Cafe\xCC\x81", "/mnt/Cafe\xCC\x81"},
        {"Inner", "/media/anna/Disk/Inner"},
    };
    auto volumes = orvo::platform::cf::pathstyle::volumesFromMountInfo(mountInfo);
    // Fatal, because the loop indexes both lists by the same counter.
    ASSERT_EQ(volumes.size(), expected.size());
    for (size_t i = 0; i < volumes.size(); ++i) {
        EXPECT_EQ(volumes[i].name, expected[i].name);
        EXPECT_EQ(volumes[i].mountPoint, expected[i].mountPoint);
    }

    // The machine's own mounts are unknown here, so only the root entry is checked.
    auto current = orvo::platform::cf::pathstyle::currentVolumes();
    ASSERT_FALSE(current.empty());
    EXPECT_EQ(current[0].name, kRootVolumeName);
    EXPECT_EQ(current[0].mountPoint, "/");
}

// A temporary folder with files named in NFD and NFC, removed afterwards.
class CFURLHFSPathFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/cfurl-hfs-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_folder = tmpl;
    }
    void TearDown() override
    {
        // The files go first because rmdir removes only an empty folder. Tests should make their
        // files through create, or the folder stays behind.
        for (const std::string& file : m_collFiles)
            std::remove(file.c_str());
        rmdir(m_folder.c_str());
    }
    std::string create(const std::string& name)
    {
        std::string path = m_folder + "/" + name;
        if (FILE* f = std::fopen(path.c_str(), "w"))
            std::fclose(f);
        // Recorded even when fopen failed; removing a file that does not exist changes nothing.
        m_collFiles.push_back(path);
        return path;
    }

    std::string m_folder;
    std::vector<std::string> m_collFiles;
};

// POSIX path -> colon path (normalised to NFC on request) -> POSIX path, through the CF calls.
std::string roundTrip(const std::string& posix, bool toNFC = true)
{
    auto url =
        own(CFURLCreateWithFileSystemPath(nullptr, str(posix.c_str()).get(), kCFURLPOSIXPathStyle, false));
    auto colon = own(CFURLCopyFileSystemPath(url.get(), kCFURLHFSPathStyle));
    if (!colon)
        return "<no colon path>";
    auto normalised = own(CFStringCreateMutableCopy(nullptr, 0, colon.get()));
    if (toNFC)
        CFStringNormalize(normalised.get(), kCFStringNormalizationFormC);
    auto back = own(CFURLCreateWithFileSystemPath(nullptr, normalised.get(), kCFURLHFSPathStyle, false));
    if (!back)
        return "<no URL>";
    auto path = own(CFURLCopyFileSystemPath(back.get(), kCFURLPOSIXPathStyle));
    return path ? utf8(path.get()) : "<no POSIX path>";
}

TEST_F(CFURLHFSPathFiles, NamesInNFDAndNFCRoundTrip)
{
    std::string nfd = create("Cafe\xCC\x81.txt");
    std::string nfcOnly = create("Gr\xC3\xBC\xC3\x9F"
                                 "e.txt");
    std::string withColon = create("a:b.txt");
    // The colon text is composed to NFC on the way, yet the result is the NFD path: no file has
    // the NFC name yet, so the one with the equivalent name is found. This must run before the NFC
    // twin is created below.
    EXPECT_EQ(roundTrip(nfd), nfd);
    EXPECT_EQ(roundTrip(nfcOnly), nfcOnly);
    EXPECT_EQ(roundTrip(withColon), withColon);

    auto url = own(
        CFURLCreateWithFileSystemPath(nullptr, str(withColon.c_str()).get(), kCFURLPOSIXPathStyle, false));
    auto colon = own(CFURLCopyFileSystemPath(url.get(), kCFURLHFSPathStyle));
    std::string colonText = utf8(colon.get());
    // Only the last component is compared, since the folder name is random. The ':' of the file
    // name must appear as '/'.
    EXPECT_EQ(colonText.substr(colonText.rfind(':') + 1), "a/b.txt");

    // With both forms present the exact bytes win: the NFC text reaches the NFC file, and the NFD
    // file only its own unnormalised text. A missing file keeps the bytes it was given.
    std::string nfc = create("Caf\xC3\xA9.txt");
    EXPECT_EQ(roundTrip(nfd), nfc);
    EXPECT_EQ(roundTrip(nfd, false), nfd);
    EXPECT_EQ(roundTrip(nfc), nfc);
    std::string missing = m_folder + "/Cafe\xCC\x81-missing";
    // No file matches in either form, so the NFC text made by roundTrip comes back unchanged.
    EXPECT_EQ(roundTrip(missing), m_folder + "/Caf\xC3\xA9-missing");
}

TEST(CFURLHFSPath, DirectoryURLsEndWithTheSeparator)
{
    auto root = own(CFURLCreateWithFileSystemPath(nullptr, CFSTR("File System:"), kCFURLHFSPathStyle, true));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(utf8(CFURLGetString(root.get())), "file:///");
    EXPECT_EQ(utf8(own(CFURLCopyFileSystemPath(root.get(), kCFURLHFSPathStyle)).get()), "File System:");

    // The isDirectory argument decides, not the text: with false, the trailing ':' is dropped and
    // the URL ends without a slash.
    auto file =
        own(CFURLCreateWithFileSystemPath(nullptr, CFSTR("File System:tmp:x:"), kCFURLHFSPathStyle, false));
    EXPECT_EQ(utf8(CFURLGetString(file.get())), "file:///tmp/x");
    EXPECT_EQ(utf8(own(CFURLCopyFileSystemPath(file.get(), kCFURLHFSPathStyle)).get()), "File System:tmp:x");

    // Here the URL's own final slash marks the folder and becomes the final ':'. The escape %3A is
    // decoded to ':' first and then shown as '/'.
    auto folder = own(CFURLCreateWithString(nullptr, CFSTR("file:///tmp/a%3Ab/"), nullptr));
    EXPECT_EQ(utf8(own(CFURLCopyFileSystemPath(folder.get(), kCFURLHFSPathStyle)).get()),
              "File System:tmp:a/b:");
}

} // namespace
