// Tests URIs: URLs from bytes, colon paths, UTF-8 and file URLs.
#include "Vosk/URI.h"

#include "Vosk/FileName.h"

#include <gtest/gtest.h>

#include <string>

using Orvo::Vosk::FileName;
using Orvo::Vosk::URI;

namespace {

// The colon name of the root file system.
const std::string kRoot = "File System";

TEST(URI, HoldsURLsMadeFromBytes)
{
    URI uri;
    EXPECT_EQ(uri.get(), "");
    ASSERT_TRUE(uri.createCanonicalLocation("file:///tmp/a%20b/"));
    EXPECT_EQ(uri.get(), "file:///tmp/a%20b/");
    // The two raw bytes of é are escaped one by one, C3 to %C3 and A9 to %A9.
    ASSERT_TRUE(uri.createCanonicalLocation("file:///tmp/caf\xC3\xA9"));
    EXPECT_EQ(uri.get(), "file:///tmp/caf%C3%A9");
    // The byte FF can't occur in UTF-8. The failed call also drops the URL set before it, so the
    // object is empty afterwards.
    EXPECT_FALSE(uri.createCanonicalLocation("file:///\xFF"));
    EXPECT_EQ(uri.getURL(), nullptr);
    EXPECT_EQ(uri.get(), "");

    CFURLRef url = CFURLCreateWithString(nullptr, CFSTR("file:///x"), nullptr);
    {
        // CFURLCreateWithString hands over one reference and the URI retains another, which makes
        // two. Its destructor gives back only its own, so the caller still has to release the URL.
        URI held(url);
        EXPECT_EQ(CFGetRetainCount(url), 2);
        EXPECT_EQ(held.get(), "file:///x");
    }
    EXPECT_EQ(CFGetRetainCount(url), 1);
    CFRelease(url);
}

TEST(URI, GivesColonPathsInFormC)
{
    // In the second case, e followed by the combining accent CC 81 is composed into the single
    // character C3 A9. In the fourth, the escaped colon becomes a slash, because a colon separates
    // the parts of these paths. A trailing slash survives as a trailing colon.
    struct Case {
        const char* url;
        std::string colon;
    } cases[] = {
        {"file:///tmp/a%20b/x.txt", kRoot + ":tmp:a b:x.txt"},
        {"file:///tmp/Cafe%CC%81", kRoot + ":tmp:Caf\xC3\xA9"},
        {"file:///tmp/dir/", kRoot + ":tmp:dir:"},
        {"file:///tmp/a%3Ab", kRoot + ":tmp:a/b"},
        {"file:///", kRoot + ":"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        URI uri;
        ASSERT_TRUE(uri.createCanonicalLocation(c.url));
        std::string colon;
        ASSERT_TRUE(uri.getFileNameString(colon));
        EXPECT_EQ(colon, c.colon);
    }
}

TEST(URI, RefusesPathsThatAreNotUTF8)
{
    // The two failures treat the output differently: without a URL the string is left alone, but
    // with a path that can't be decoded it is emptied.
    std::string out = "kept";
    EXPECT_FALSE(URI().getFileNameString(out));
    EXPECT_EQ(out, "kept");

    // In order: a lead byte followed by a plain "(", a lead byte at the end of the path, a byte
    // that UTF-8 never uses, and a four-byte sequence lacking its last byte. The URLs themselves
    // are accepted, since the escapes are plain ASCII.
    for (const char* url : {"file:///a%C3%28", "file:///a%C3", "file:///a%FF", "file:///a%F0%9F%98"}) {
        SCOPED_TRACE(url);
        URI uri;
        ASSERT_TRUE(uri.createCanonicalLocation(url));
        out = "kept";
        EXPECT_FALSE(uri.getFileNameString(out));
        EXPECT_EQ(out, "");
    }

    URI web;
    ASSERT_TRUE(web.createCanonicalLocation("http://host/tmp/a"));
    EXPECT_FALSE(web.getFileNameString(out)); // no file URL

    URI dots;
    ASSERT_TRUE(dots.createCanonicalLocation("file:///a/../b"));
    EXPECT_FALSE(dots.getFileNameString(out)); // no colon form
}

TEST(URI, ConvertsBetweenFileNamesAndFileURLs)
{
    // Each name must survive the round trip unchanged. In the last case the slash within the name
    // turns into a colon, written as %3A, and the space becomes %20; reading the URL back reverses
    // both.
    struct Case {
        std::string full;
        const char* url;
    } cases[] = {
        {kRoot + ":tmp:no-such-dir-here:", "file:///tmp/no-such-dir-here/"}, // a directory: a directory URL
        {kRoot + ":tmp:no-such-file.txt", "file:///tmp/no-such-file.txt"},
        {kRoot + ":tmp:a/b c", "file:///tmp/a%3Ab%20c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.full);
        URI uri{FileName(c.full)};
        EXPECT_EQ(uri.get(), c.url);
        FileName back;
        ASSERT_TRUE(uri.getFileName(back));
        EXPECT_EQ(back.getFull(), c.full);
    }
    // A name whose volume can't be found has no path to build on, so the URI stays without a URL.
    EXPECT_EQ(URI(FileName(std::string("No Such Volume Here:a"))).getURL(), nullptr);
}

} // namespace
