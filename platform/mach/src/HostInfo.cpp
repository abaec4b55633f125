// host_info from sysconf and /proc/cpuinfo.
#include <mach/host_info.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include <unistd.h>

namespace {

// Any fixed non-zero name will do: there is one host, and no other port has this name.
constexpr host_t kHostSelf = 0x107;

// More than the text of a machine with thousands of processors; the rest is not read.
constexpr size_t kMaxCpuinfoBytes = 16u << 20;

std::string readCpuinfo()
{
    std::string text;
    FILE* file = std::fopen("/proc/cpuinfo", "r");
    if (!file)
        return text;
    char buffer[8192];
    size_t got = 0;
    while (text.size() < kMaxCpuinfoBytes && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, std::min(got, kMaxCpuinfoBytes - text.size()));
    std::fclose(file);
    return text;
}

integer_t processors(int name)
{
    long count = sysconf(name);
    return count > 0 ? static_cast<integer_t>(std::min<long>(count, INT32_MAX)) : 1;
}

// The number after "name<blanks>:" on `line`, or -1 when the line is about something else.
long valueOf(std::string_view line, std::string_view name)
{
    if (line.substr(0, name.size()) != name)
        return -1;
    size_t at = line.find_first_not_of(" \t", name.size());
    if (at == std::string_view::npos || line[at] != ':')
        return -1;
    at = line.find_first_not_of(" \t", at + 1);
    long value = -1;
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at)
        value = std::min<long>((value < 0 ? 0 : value) * 10 + (line[at] - '0'), INT32_MAX);
    return value;
}

} // namespace

host_t mach_host_self()
{
    return kHostSelf;
}

namespace orvo::platform {

int countPhysicalCores(std::string_view cpuinfo)
{
    std::set<std::pair<long, long>> cores;
    long package = -1;
    long core = -1;
    auto endProcessor = [&] {
        if (package >= 0 && core >= 0)
            cores.emplace(package, core);
        package = core = -1;
    };
    while (!cpuinfo.empty()) {
        size_t end = cpuinfo.find('\n');
        std::string_view line = cpuinfo.substr(0, end);
        cpuinfo.remove_prefix(end == std::string_view::npos ? cpuinfo.size() : end + 1);
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) {
            endProcessor();
        } else if (long value = valueOf(line, "physical id"); value >= 0) {
            package = value;
        } else if (long value = valueOf(line, "core id"); value >= 0) {
            core = value;
        }
    }
    endProcessor();
    return static_cast<int>(std::min<size_t>(cores.size(), INT32_MAX));
}

} // namespace orvo::platform

kern_return_t host_info(host_t host, host_flavor_t flavor, host_info_t info, mach_msg_type_number_t* count)
{
    if (host != kHostSelf || !info || !count || flavor != HOST_BASIC_INFO)
        return KERN_INVALID_ARGUMENT;
    if (*count < HOST_BASIC_INFO_COUNT)
        return KERN_FAILURE;

    host_basic_info_data_t basic{};
    basic.logical_cpu = processors(_SC_NPROCESSORS_ONLN);
    basic.logical_cpu_max = std::max(processors(_SC_NPROCESSORS_CONF), basic.logical_cpu);
    basic.max_cpus = basic.logical_cpu_max;
    basic.avail_cpus = basic.logical_cpu;
    // /proc/cpuinfo lists the processors online; without core ids each processor counts as a core.
    int cores = orvo::platform::countPhysicalCores(readCpuinfo());
    basic.physical_cpu = cores > 0 ? std::min(cores, basic.logical_cpu) : basic.logical_cpu;
    basic.physical_cpu_max = std::max(basic.physical_cpu, cores > 0 ? std::min(cores, basic.logical_cpu_max)
                                                                    : basic.logical_cpu_max);
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        basic.max_mem = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
    basic.memory_size = static_cast<natural_t>(std::min<uint64_t>(basic.max_mem, INT32_MAX));

    std::memcpy(info, &basic, sizeof basic); // the buffer may be aligned for words only
    *count = HOST_BASIC_INFO_COUNT;
    return KERN_SUCCESS;
}
