// Tests sysctlbyname: the processor facts parsed from /proc/cpuinfo and read as BSD does.
#include <OrvoPlatform/Sysctl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace {

using orvo::platform::parseCpuInfo;
using orvo::platform::ProcessorFacts;

// Two cores with two threads each, as an x86 kernel lists them.
const char kHyperThreaded[] =
    "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i5 CPU\n"
    "cpu MHz\t\t: 2400.000\nphysical id\t: 0\ncore id\t\t: 0\ncpu cores\t: 2\n\n"
    "processor\t: 1\nmodel name\t: Intel(R) Core(TM) i5 CPU\ncpu MHz\t\t: 3100.500\n"
    "physical id\t: 0\ncore id\t\t: 1\ncpu cores\t: 2\n\n"
    "processor\t: 2\nphysical id\t: 0\ncore id\t\t: 0\ncpu cores\t: 2\n\n"
    "processor\t: 3\nphysical id\t: 0\ncore id\t\t: 1\ncpu cores\t: 2\n";
// An arm64 kernel names no cores, packages or brand.
const char kArm[] = "processor\t: 0\nBogoMIPS\t: 48.00\nFeatures\t: fp asimd\nCPU part\t: 0xd08\n\n"
                    "processor\t: 1\nBogoMIPS\t: 48.00\n\nprocessor\t: 2\n\nprocessor\t: 3\n";

TEST(Sysctl, ParsesProcessorFactsFromCpuInfo)
{
    ProcessorFacts x86 = parseCpuInfo(kHyperThreaded);
    EXPECT_EQ(x86.logicalCount, 4);
    // Four entries hold two distinct pairs of physical id and core id, (0, 0) and (0, 1), hence
    // two cores.
    EXPECT_EQ(x86.physicalCount, 2);
    EXPECT_EQ(x86.coresPerPackage, 2);
    EXPECT_EQ(x86.brand, "Intel(R) Core(TM) i5 CPU");
    // The highest of the listed clocks counts: 3100.500 MHz, not the first entry's 2400.000, times
    // 1,000,000. The result does not fit in 32 bits.
    EXPECT_EQ(x86.maxFrequencyHz, 3'100'500'000);

    ProcessorFacts arm = parseCpuInfo(kArm);
    EXPECT_EQ(arm.logicalCount, 4);
    // Without core ids each processor counts as a core of its own, while facts with no such
    // fallback stay 0 or empty.
    EXPECT_EQ(arm.physicalCount, 4);
    EXPECT_EQ(arm.coresPerPackage, 0);
    EXPECT_EQ(arm.brand, "");
    EXPECT_EQ(arm.maxFrequencyHz, 0);

    ProcessorFacts none = parseCpuInfo("");
    EXPECT_EQ(none.logicalCount, 0);
    EXPECT_EQ(none.physicalCount, 0);
}

TEST(Sysctl, ReadsValuesOfTheMachineAsBSDDoes)
{
    int32_t logical = 0;
    // The size goes in as the buffer's capacity and comes out as the bytes written, so it is set
    // again before the next read.
    size_t size = sizeof logical;
    ASSERT_EQ(sysctlbyname("hw.logicalcpu", &logical, &size, nullptr, 0), 0);
    EXPECT_EQ(size, sizeof logical);
    EXPECT_GE(logical, 1);

    int32_t physical = 0;
    size = sizeof physical;
    ASSERT_EQ(sysctlbyname("hw.physicalcpu", &physical, &size, nullptr, 0), 0);
    EXPECT_GE(physical, 1);
    EXPECT_LE(physical, logical);

    // The size alone, then a buffer that is too small.
    size = 0;
    // The brand is optional, as the arm64 listing shows, so these checks run only where the name
    // is known. A null buffer asks for the size, which includes the final NUL.
    if (sysctlbyname("machdep.cpu.brand_string", nullptr, &size, nullptr, 0) == 0) {
        ASSERT_GT(size, 1u);
        std::string brand(size, 'x');
        // A separate variable keeps the full size for the successful read below.
        size_t small = size - 1;
        EXPECT_EQ(sysctlbyname("machdep.cpu.brand_string", brand.data(), &small, nullptr, 0), -1);
        EXPECT_EQ(errno, ENOMEM);
        EXPECT_EQ(brand, std::string(size, 'x')) << "nothing copied";
        ASSERT_EQ(sysctlbyname("machdep.cpu.brand_string", brand.data(), &size, nullptr, 0), 0);
        EXPECT_EQ(brand.back(), '\0');
    }

    int32_t value = 0;
    size = sizeof value;
    EXPECT_EQ(sysctlbyname("hw.nosuchname", &value, &size, nullptr, 0), -1);
    EXPECT_EQ(errno, ENOENT);
    // Passing a new value is an attempt to write, which is refused.
    EXPECT_EQ(sysctlbyname("hw.logicalcpu", &value, &size, &value, sizeof value), -1);
    EXPECT_EQ(errno, EPERM);
    // A buffer without a size has no known capacity, so the call fails rather than write to it.
    EXPECT_EQ(sysctlbyname("hw.logicalcpu", &value, nullptr, nullptr, 0), -1);
    EXPECT_EQ(errno, EINVAL);
}

} // namespace
