#include <OrvoPlatform/Sysctl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace orvo::platform {

namespace {

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string readFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ProcessorFacts machineFacts()
{
    ProcessorFacts facts = parseCpuInfo(readFile("/proc/cpuinfo"));
    std::string khz = readFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    char* end = nullptr;
    long long value = std::strtoll(khz.c_str(), &end, 10);
    if (end != khz.c_str() && value > 0)
        facts.maxFrequencyHz = static_cast<int64_t>(value) * 1000;
    return facts;
}

int fail(int error)
{
    errno = error;
    return -1;
}

} // namespace

ProcessorFacts parseCpuInfo(std::string_view cpuinfo)
{
    ProcessorFacts facts;
    std::set<std::pair<std::string, std::string>> cores; // (physical id, core id)
    std::string physicalID, coreID;
    bool topologyKnown = true;
    double highestMHz = 0;
    auto endProcessor = [&] {
        if (facts.logicalCount == 0)
            return;
        if (physicalID.empty() || coreID.empty())
            topologyKnown = false;
        cores.emplace(physicalID, coreID);
        physicalID.clear();
        coreID.clear();
    };
    while (!cpuinfo.empty()) {
        size_t newline = cpuinfo.find('\n');
        std::string_view line = cpuinfo.substr(0, newline);
        cpuinfo.remove_prefix(newline == std::string_view::npos ? cpuinfo.size() : newline + 1);
        size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view key = trimmed(line.substr(0, colon));
        std::string value(trimmed(line.substr(colon + 1)));
        if (key == "processor") {
            endProcessor();
            ++facts.logicalCount;
        } else if (key == "physical id") {
            physicalID = value;
        } else if (key == "core id") {
            coreID = value;
        } else if (key == "cpu cores" && facts.coresPerPackage == 0) {
            facts.coresPerPackage = std::atoi(value.c_str());
        } else if (key == "model name" && facts.brand.empty()) {
            facts.brand = value;
        } else if (key == "cpu MHz") {
            highestMHz = std::max(highestMHz, std::strtod(value.c_str(), nullptr));
        }
    }
    endProcessor();
    facts.physicalCount = topologyKnown ? static_cast<int32_t>(cores.size()) : facts.logicalCount;
    facts.maxFrequencyHz = static_cast<int64_t>(highestMHz * 1e6 + 0.5);
    return facts;
}

} // namespace orvo::platform

int sysctlbyname(const char* name, void* oldp, size_t* oldlenp, void* newp, size_t)
{
    if (!name || !oldlenp)
        return orvo::platform::fail(EINVAL);
    if (newp)
        return orvo::platform::fail(EPERM);
    orvo::platform::ProcessorFacts facts = orvo::platform::machineFacts();
    std::vector<unsigned char> value;
    auto setInt32 = [&value](int32_t v) {
        value.resize(sizeof v);
        std::memcpy(value.data(), &v, sizeof v);
    };
    std::string_view key = name;
    if (key == "hw.logicalcpu" && facts.logicalCount > 0) {
        setInt32(facts.logicalCount);
    } else if (key == "hw.physicalcpu" && facts.physicalCount > 0) {
        setInt32(facts.physicalCount);
    } else if (key == "machdep.cpu.core_count" && facts.coresPerPackage > 0) {
        setInt32(facts.coresPerPackage);
    } else if (key == "machdep.cpu.brand_string" && !facts.brand.empty()) {
        value.assign(facts.brand.begin(), facts.brand.end());
        value.push_back(0);
    } else if (key == "hw.cpufrequency_max" && facts.maxFrequencyHz > 0) {
        value.resize(sizeof facts.maxFrequencyHz);
        std::memcpy(value.data(), &facts.maxFrequencyHz, sizeof facts.maxFrequencyHz);
    } else {
        return orvo::platform::fail(ENOENT);
    }
    if (oldp) {
        if (*oldlenp < value.size())
            return orvo::platform::fail(ENOMEM);
        std::memcpy(oldp, value.data(), value.size());
    }
    *oldlenp = value.size();
    return 0;
}
