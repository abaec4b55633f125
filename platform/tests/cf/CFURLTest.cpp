// Tests URLs: file paths, percent encoding, path components, schemes and base URLs.
#include <CoreFoundation/CFURL.h>

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "cf/CFTestSupport.h"

namespace {

using cf_test::own;
using cf_test::Owned;
using cf_test::str;
using cf_test::utf8;

// The temporary from str() lives until the end of the full expression, so the string is still
// there while the create call reads it. A refused path comes back as null, which the tests compare
// against directly.
Owned<CFURLRef> fileURL(const char* path, bool isDirectory)
{
    return own(CFURLCreateWithFileSystemPath(nullptr, str(path).get(), kCFURLPOSIXPathStyle, isDirectory));
}

// Parses text with no base URL. Nothing is repaired here: a character that needs escaping makes
// the result null, whereas fromBytes further down goes through a call that escapes it.
Owned<CFURLRef> url(const char* text)
{
    return own(CFURLCreateWithString(nullptr, str(text).get(), nullptr));
}

// A null URL becomes a marker string, so a failed creation shows up as a readable mismatch and
// CFURLGetString is not called on null.
std::string text(CFURLRef u)
{
    return u ? utf8(CFURLGetString(u)) : "<null>";
}

// The marker here means that the URL exists but its decoded bytes do not make a path string.
std::string path(CFURLRef u)
{
    auto p = own(CFURLCopyFileSystemPath(u, kCFURLPOSIXPathStyle));
    return p ? utf8(p.get()) : "<null>";
}

TEST(CFURL, FilePathsRoundTripThroughPercentEncoding)
{
    struct Case {
        const char* path;
        bool isDirectory;
        const char* url;
        const char* back;
    };
    // The literal is split before "e/" because a hex escape takes every hex digit that follows,
    // and \x9Fe would be read as one escape. The isDirectory flag alone decides the trailing
    // slash: "/tmp/dir/" with false loses it, "/tmp/x.app" with true gains it, and the path read
    // back has none except for the root.
    const Case cases[] = {
        {"/tmp/a b/file.txt", false, "file:///tmp/a%20b/file.txt", "/tmp/a b/file.txt"},
        {"/tmp/Gr\xC3\xBC\xC3\x9F"
         "e/\xE2\x82\xAC",
         false, "file:///tmp/Gr%C3%BC%C3%9Fe/%E2%82%AC",
         "/tmp/Gr\xC3\xBC\xC3\x9F"
         "e/\xE2\x82\xAC"},
        {"/tmp/x.app", true, "file:///tmp/x.app/", "/tmp/x.app"},
        {"/tmp/x.app/", true, "file:///tmp/x.app/", "/tmp/x.app"},
        {"/tmp/dir/", false, "file:///tmp/dir", "/tmp/dir"},
        {"/", true, "file:///", "/"},
        {"/100%#?;=+&", false, "file:///100%25%23%3F%3B%3D%2B%26", "/100%#?;=+&"},
        {"/~a-b_c.d", false, "file:///~a-b_c.d", "/~a-b_c.d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto u = fileURL(c.path, c.isDirectory);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(text(u.get()), c.url);
        EXPECT_EQ(path(u.get()), c.back);
        EXPECT_EQ(CFURLHasDirectoryPath(u.get()), c.isDirectory);
        // Parsing the expected text must give an equal URL, so both ways of creating one have to
        // agree on the same form.
        EXPECT_TRUE(CFEqual(u.get(), url(c.url).get()));
    }
    EXPECT_EQ(fileURL("", false), nullptr);
    EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, CFSTR("C:\\tmp\\"), kCFURLWindowsPathStyle, true),
              nullptr);
}

TEST(CFURL, RelativeFilePathsStartAtTheCurrentFolder)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    auto u = fileURL("sub dir/f", false);
    // At the root the folder already ends in a slash, and a second one would give "//sub dir/f".
    // From /home/u the result is "/home/u/sub dir/f".
    EXPECT_EQ(path(u.get()), std::string(cwd) + (std::string(cwd) == "/" ? "" : "/") + "sub dir/f");
}

TEST(CFURL, FileSystemRepresentationIsBoundedByTheBuffer)
{
    // The length passed is sizeof minus the literal's own terminator, 20 bytes, so it reaches past
    // the embedded NUL. The path must still end at that NUL, after 12 bytes.
    const char bytes[] = "/tmp/caf\xC3\xA9/x\0ignored";
    auto u = own(CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(bytes),
                                                         sizeof bytes - 1, true));
    EXPECT_EQ(text(u.get()), "file:///tmp/caf%C3%A9/x/");

    UInt8 buffer[16];
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(u.get(), true, buffer, sizeof buffer));
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "/tmp/caf\xC3\xA9/x");
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(u.get(), true, buffer, 12)); // needs 13 with the NUL

    // The length bounds the read without any terminator: the first 4 bytes are "/tmp".
    auto cut = own(
        CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(bytes), 4, false));
    EXPECT_EQ(text(cut.get()), "file:///tmp");
}

TEST(CFURL, DecodingRefusesInvalidEscapesNulAndNonUTF8)
{
    // In turn: digits that are not hex, an escape cut short, a raw space, raw bytes outside ASCII
    // and a raw quote.
    EXPECT_EQ(url("file:///a%zz"), nullptr);
    EXPECT_EQ(url("file:///a%2"), nullptr);
    EXPECT_EQ(url("file:///a b"), nullptr);
    EXPECT_EQ(url("file:///caf\xC3\xA9"), nullptr);
    EXPECT_EQ(url("file:///a\"b"), nullptr);

    // C3 opens a two-byte UTF-8 sequence, but 28 is "(" and cannot continue it. The escapes
    // themselves are well formed, so the URL is created and only the conversion to a string fails.
    auto notUTF8 = url("file:///a%C3%28");
    ASSERT_NE(notUTF8, nullptr);
    EXPECT_EQ(path(notUTF8.get()), "<null>");
    UInt8 buffer[16];
    EXPECT_TRUE(
        CFURLGetFileSystemRepresentation(notUTF8.get(), false, buffer, sizeof buffer)); // bytes are bytes
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "/a\xC3(");

    // The escape is valid, yet a C path would end at the NUL and name /etc/passwd, a different
    // file. Both conversions therefore refuse it.
    auto nul = url("file:///etc/passwd%00.txt");
    ASSERT_NE(nul, nullptr);
    EXPECT_EQ(path(nul.get()), "<null>");
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(nul.get(), false, buffer, sizeof buffer));
}

TEST(CFURL, BytesAreEscapedWhereAURLCannotHoldThem)
{
    auto fromBytes = [](const std::string& bytes, CFStringEncoding encoding = kCFStringEncodingUTF8) {
        return own(CFURLCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                        static_cast<CFIndex>(bytes.size()), encoding, nullptr));
    };
    EXPECT_EQ(text(fromBytes("file:///tmp/a b/caf\xC3\xA9").get()), "file:///tmp/a%20b/caf%C3%A9");
    // An escape that is already valid stays as it is, so %20 does not become %2520, while a lone
    // percent sign becomes %25.
    EXPECT_EQ(text(fromBytes("file:///x%20y/100%").get()), "file:///x%20y/100%25");
    // E9 is decoded as Latin-1 first and then escaped as its two UTF-8 bytes, C3 A9.
    EXPECT_EQ(text(fromBytes("file:///caf\xE9", kCFStringEncodingISOLatin1).get()), "file:///caf%C3%A9");
    EXPECT_EQ(fromBytes("file:///caf\xE9"), nullptr); // not UTF-8

    auto u = fromBytes("file:///tmp/a%20b");
    EXPECT_EQ(path(u.get()), "/tmp/a b");
    // A null buffer asks for the length. The bytes carry no terminator, so a buffer of exactly 17
    // is enough and one of 16 gives -1.
    EXPECT_EQ(CFURLGetBytes(u.get(), nullptr, 0), 17);
    UInt8 buffer[17];
    EXPECT_EQ(CFURLGetBytes(u.get(), buffer, 16), -1);
    EXPECT_EQ(CFURLGetBytes(u.get(), buffer, 17), 17);
    EXPECT_EQ(std::string(buffer, buffer + 17), "file:///tmp/a%20b");
}

TEST(CFURL, EditsPathComponents)
{
    struct Case {
        const char* url;
        const char* last;
        const char* deleting;
    };
    // The last component comes back decoded, while the shortened URL keeps its escapes and ends in
    // a slash. Query and fragment go with the removed component, and at the root the deletion adds
    // "../".
    const Case cases[] = {
        {"file:///tmp/a%20b/c.txt", "c.txt", "file:///tmp/a%20b/"},
        {"file:///tmp/a%20b/", "a b", "file:///tmp/"},
        {"file:///tmp", "tmp", "file:///"},
        {"file:///", "/", "file:///../"},
        {"http://host/x/y?q=1#f", "y", "http://host/x/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto u = url(c.url);
        EXPECT_EQ(utf8(own(CFURLCopyLastPathComponent(u.get())).get()), c.last);
        EXPECT_EQ(text(own(CFURLCreateCopyDeletingLastPathComponent(nullptr, u.get())).get()), c.deleting);
    }

    auto folder = url("file:///tmp/x");
    EXPECT_EQ(
        text(own(CFURLCreateCopyAppendingPathComponent(nullptr, folder.get(), CFSTR("a b"), false)).get()),
        "file:///tmp/x/a%20b");
    // A slash inside the component separates two levels and is not escaped; the directory flag
    // adds the final slash.
    EXPECT_EQ(
        text(own(CFURLCreateCopyAppendingPathComponent(nullptr, folder.get(), CFSTR("Contents/MacOS"), true))
                 .get()),
        "file:///tmp/x/Contents/MacOS/");
    // The root already ends in a slash, so none is added.
    auto root = url("file:///");
    EXPECT_EQ(
        text(own(CFURLCreateCopyAppendingPathComponent(nullptr, root.get(), CFSTR("\xC3\xA9"), false)).get()),
        "file:///%C3%A9");
}

TEST(CFURL, SchemesAndBaseURLs)
{
    EXPECT_EQ(utf8(own(CFURLCopyScheme(url("file:///tmp").get())).get()), "file");
    EXPECT_EQ(utf8(own(CFURLCopyScheme(url("https://example.org/").get())).get()), "https");
    EXPECT_EQ(own(CFURLCopyScheme(url("a/b").get())), nullptr);

    auto base = url("file:///a/b/c");
    struct Case {
        const char* relative;
        const char* resolved;
    };
    // The base has no trailing slash, so "c" counts as a file and its folder is /a/b/. From there
    // "../d/" climbs to /a/ and gives /a/d/, and surplus ".." steps stop at the root. An empty
    // reference or a bare query keeps "c".
    const Case cases[] = {
        {"d", "file:///a/b/d"},         {"../d/", "file:///a/d/"}, {"/x/./y", "file:///x/y"},
        {"", "file:///a/b/c"},          {"?q", "file:///a/b/c?q"}, {"http://h/p", "http://h/p"},
        {"../../../../x", "file:///x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        // text() reads CFURLGetString, so the string of a URL made against a base must be the
        // resolved one, not the relative text.
        EXPECT_EQ(text(own(CFURLCreateWithString(nullptr, str(c.relative).get(), base.get())).get()),
                  c.resolved);
    }
}

} // namespace
