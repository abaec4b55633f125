// NSProcessInfo: the shared object, the kernel's version through a struct-returning send, the
// process's identifier and name, and the reading of release texts.
#include <Foundation/FoundationSupport.h>
#include <Foundation/NSProcessInfo.h>

#include <CoreFoundation/CFString.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <sys/utsname.h>
#include <unistd.h>

namespace {

// Checks the process information object against what the system itself reports through getpid,
// uname and the program's short name. The kernel version comes back as a struct from a message
// send, so further tests cover the type encoding of that struct, the zeroed result from nil and
// the abort on a mismatched struct. The last test feeds release texts straight to the parser that
// also supplies the expected version here.
TEST(FoundationProcessInfo, AnswersForThisProcessAndKernel)
{
    NSProcessInfo* info = NSProcessInfo::processInfo();
    ASSERT_NE(info, nil);
    EXPECT_EQ(NSProcessInfo::processInfo(), info);
    EXPECT_EQ(info->processIdentifier(), getpid());

    struct utsname names;
    ASSERT_EQ(uname(&names), 0);
    NSOperatingSystemVersion expected =
        orvo::platform::foundation::operatingSystemVersionFromRelease(names.release);
    NSOperatingSystemVersion version = info->operatingSystemVersion();
    // The expected value uses the same parser, so two zero versions would agree; this rules that
    // out.
    EXPECT_GE(version.majorVersion, 1) << names.release;
    EXPECT_EQ(version.majorVersion, expected.majorVersion);
    EXPECT_EQ(version.minorVersion, expected.minorVersion);
    EXPECT_EQ(version.patchVersion, expected.patchVersion);

    NSString* name = info->processName();
    ASSERT_NE(name, nil);
    EXPECT_EQ(info->processName(), name);
    char text[256] = {};
    ASSERT_TRUE(
        CFStringGetCString(reinterpret_cast<CFStringRef>(name), text, sizeof text, kCFStringEncodingUTF8));
    EXPECT_EQ(std::string(text), program_invocation_short_name);
}

TEST(FoundationProcessInfo, StructResultsPassTheSignatureCheckAndNilAnswersZero)
{
    // Each q stands for a 64-bit integer, one per field.
    EXPECT_EQ(objc::encodingOf<NSOperatingSystemVersion()>(), "{NSOperatingSystemVersion=qqq}");
    NSOperatingSystemVersion version = msg<NSOperatingSystemVersion>(nil, sel("operatingSystemVersion"));
    EXPECT_EQ(version.majorVersion, 0);
    EXPECT_EQ(version.minorVersion, 0);
    EXPECT_EQ(version.patchVersion, 0);
}

#ifndef NDEBUG
// Same layout as the real version struct, so only the name in its encoding can tell the two apart.
struct OtherTriple {
    NSInteger a, b, c;
};
} // namespace
// A specialisation must stand in a namespace enclosing the template, so the unnamed namespace is
// closed before it and opened again after.
template <> struct objc::TypeEncoding<OtherTriple> {
    static std::string get() { return "{OtherTriple=qqq}"; }
};
namespace {

TEST(FoundationProcessInfoDeathTest, ASendExpectingAnotherStructAborts)
{
    NSProcessInfo* info = NSProcessInfo::processInfo();
    // The second argument is a pattern for the error output: the abort message must name the
    // selector.
    EXPECT_DEATH(msg<OtherTriple>(info, sel("operatingSystemVersion")), "operatingSystemVersion");
}
#endif

TEST(FoundationProcessInfo, ReadsTheLeadingNumbersOfAReleaseText)
{
    // Missing parts read as 0 and reading stops where a number is missing, so "6..1" gives 6, 0,
    // 0. A number too large is held at 2147483647 and the parts after it are still read.
    const struct {
        const char* release;
        NSInteger major, minor, patch;
    } cases[] = {
        {"6.1.0-18-amd64", 6, 1, 0},
        {"5.15.153.1-microsoft-standard-WSL2", 5, 15, 153},
        {"6.8.0", 6, 8, 0},
        {"4.19", 4, 19, 0},
        {"6", 6, 0, 0},
        {"6.", 6, 0, 0},
        {"6..1", 6, 0, 0},
        {"3.10rc2", 3, 10, 0},
        {"", 0, 0, 0},
        {"generic", 0, 0, 0},
        {"99999999999999999999.2.3", 2147483647, 2, 3},
    };
    for (const auto& c : cases) {
        NSOperatingSystemVersion v = orvo::platform::foundation::operatingSystemVersionFromRelease(c.release);
        EXPECT_EQ(v.majorVersion, c.major) << c.release;
        EXPECT_EQ(v.minorVersion, c.minor) << c.release;
        EXPECT_EQ(v.patchVersion, c.patch) << c.release;
    }
}

} // namespace
