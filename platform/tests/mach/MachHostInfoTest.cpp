// host_info(HOST_BASIC_INFO): the counts of this machine, the checks of its arguments, and the
// reading of core ids from /proc/cpuinfo texts.
#include <mach/mach.h>

#include <gtest/gtest.h>

#include <cstring>

#include <unistd.h>

namespace {

TEST(MachHostInfo, CountsThisMachinesProcessorsAndMemory)
{
    host_basic_info_data_t info;
    std::memset(&info, 0xff, sizeof info);
    mach_msg_type_number_t count = HOST_BASIC_INFO_COUNT + 4; // a larger buffer is fine
    ASSERT_EQ(host_info(mach_host_self(), HOST_BASIC_INFO, reinterpret_cast<host_info_t>(&info), &count),
              KERN_SUCCESS);
    EXPECT_EQ(count, HOST_BASIC_INFO_COUNT);
    EXPECT_EQ(info.logical_cpu, sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_GE(info.physical_cpu, 1);
    EXPECT_LE(info.physical_cpu, info.logical_cpu);
    EXPECT_LE(info.logical_cpu, info.logical_cpu_max);
    EXPECT_LE(info.physical_cpu, info.physical_cpu_max);
    EXPECT_LE(info.physical_cpu_max, info.logical_cpu_max);
    EXPECT_EQ(info.avail_cpus, info.logical_cpu);
    EXPECT_EQ(info.max_cpus, info.logical_cpu_max);
    EXPECT_EQ(info.max_mem, uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE)));
    EXPECT_GT(info.memory_size, 0u);
}

TEST(MachHostInfo, RefusesShortBuffersAndWrongArguments)
{
    host_basic_info_data_t info{};
    mach_msg_type_number_t count = HOST_BASIC_INFO_COUNT - 1;
    EXPECT_EQ(host_info(mach_host_self(), HOST_BASIC_INFO, reinterpret_cast<host_info_t>(&info), &count),
              KERN_FAILURE);
    EXPECT_EQ(count, HOST_BASIC_INFO_COUNT - 1);
    EXPECT_EQ(info.logical_cpu, 0);

    count = HOST_BASIC_INFO_COUNT;
    EXPECT_EQ(host_info(mach_host_self(), 99, reinterpret_cast<host_info_t>(&info), &count),
              KERN_INVALID_ARGUMENT);
    EXPECT_EQ(host_info(MACH_PORT_NULL, HOST_BASIC_INFO, reinterpret_cast<host_info_t>(&info), &count),
              KERN_INVALID_ARGUMENT);
    EXPECT_EQ(host_info(mach_host_self(), HOST_BASIC_INFO, nullptr, &count), KERN_INVALID_ARGUMENT);
    EXPECT_EQ(host_info(mach_host_self(), HOST_BASIC_INFO, reinterpret_cast<host_info_t>(&info), nullptr),
              KERN_INVALID_ARGUMENT);
}

TEST(MachHostInfo, CountsDistinctPackageAndCorePairs)
{
    const struct {
        const char* text;
        int cores;
    } cases[] = {
        // two packages of two cores, each core with two threads
        {"processor\t: 0\nphysical id\t: 0\ncore id\t\t: 0\n\n"
         "processor\t: 1\nphysical id\t: 0\ncore id\t\t: 0\n\n"
         "processor\t: 2\nphysical id\t: 0\ncore id\t\t: 1\n\n"
         "processor\t: 3\nphysical id\t: 1\ncore id\t\t: 0\n\n"
         "processor\t: 4\nphysical id\t: 1\ncore id\t\t: 1\n\n"
         "processor\t: 5\nphysical id\t: 1\ncore id\t\t: 1\n",
         4},
        // the same core id in two packages is two cores; no trailing newline
        {"physical id : 0\ncore id : 7\n\nphysical id : 1\ncore id : 7", 2},
        // no core ids (some virtual machines and other architectures)
        {"processor\t: 0\nBogoMIPS\t: 50.00\n\nprocessor\t: 1\nBogoMIPS\t: 50.00\n", 0},
        // a processor without its package id does not count; "cpu cores" is not "core id"
        {"core id\t: 0\ncpu cores\t: 8\n\nphysical id\t: 0\ncore id\t: 1\n", 1},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orvo::platform::countPhysicalCores(c.text), c.cores) << c.text;
}

} // namespace
