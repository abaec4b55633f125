// System information: CPUID decoding and sysctl figures from tables, the choice between sysctl
// and host figures, language codes, and the live machine.
#include "Vosk/SystemInfo.h"
#include "Vosk/IA32.h"
#include "Vosk/SystemInfo2.h"
#include "Vosk/VersionNumber.h"

#include <CoreFoundation/CFString.h>

#include <OrvoTesting/ScopedEnv.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

using Orvo::Vosk::SystemInfo;
using Orvo::Vosk::SystemInfo2;
namespace IA32 = Orvo::Vosk::IA32;

namespace {

// A processor described by its CPUID leaves; missing leaves answer zero registers.
class FakeCPU {
public:
    FakeCPU(const char* vendor, uint32_t maxLeaf, uint32_t maxExtendedLeaf)
    {
        uint32_t words[3];
        std::memcpy(words, vendor, 12);
        m_leaves[{0, 0}] = {maxLeaf, words[0], words[2], words[1]}; // EBX, EDX, ECX
        m_leaves[{0x80000000, 0}] = {maxExtendedLeaf, 0, 0, 0};
    }
    FakeCPU& leaf(uint32_t leaf, IA32::CPUIDRegisters registers, uint32_t subleaf = 0)
    {
        m_leaves[{leaf, subleaf}] = registers;
        return *this;
    }
    // Leaf 1's EAX for a family, model and stepping.
    static uint32_t signature(uint32_t family, uint32_t model, uint32_t stepping)
    {
        return family << 8 | model << 4 | stepping;
    }
    FakeCPU& brand(const std::string& text)
    {
        std::string padded = text;
        padded.resize(48, '\0');
        for (uint32_t i = 0; i < 3; ++i) {
            uint32_t r[4];
            std::memcpy(r, padded.data() + 16 * i, 16);
            leaf(0x80000002 + i, {r[0], r[1], r[2], r[3]});
        }
        return *this;
    }
    IA32::CPUIDFunction function() const
    {
        auto leaves = m_leaves;
        return [leaves](uint32_t leaf, uint32_t subleaf) {
            auto it = leaves.find({leaf, subleaf});
            return it == leaves.end() ? IA32::CPUIDRegisters{} : it->second;
        };
    }

private:
    std::map<std::pair<uint32_t, uint32_t>, IA32::CPUIDRegisters> m_leaves;
};

struct Caps {
    uint32_t simd = 0, features = 0, coresPerPackage = 0, unitsPerCore = 0, vendor = 99, type = 99,
             family = 0, model = 0, revision = 0;
    std::string name;
};

Caps decode(const FakeCPU& cpu)
{
    Caps c;
    IA32::getCPUCaps(cpu.function(), c.simd, c.features, c.coresPerPackage, c.unitsPerCore, c.vendor, c.type,
                     c.family, c.model, c.revision, c.name);
    return c;
}

constexpr uint32_t bit(unsigned n)
{
    return 1U << n;
}

TEST(IA32, DecodesAnIntelProcessorWithCoresAndHyperThreading)
{
    FakeCPU cpu("GenuineIntel", 0xB, 0x80000008);
    cpu.leaf(1,
             {FakeCPU::signature(6, 14, 3), 16U << 16,
              bit(0) | bit(9) | bit(13) | bit(19) | bit(20) | bit(28), bit(23) | bit(25) | bit(26) | bit(28)})
        .leaf(4, {7U << 26, 0, 0, 0})
        .leaf(0x80000001, {0, 0, 0, bit(20) | bit(29)})
        .brand("       Intel(R) Core(TM) i7 CPU @ 2.60GHz");
    Caps c = decode(cpu);
    EXPECT_EQ(c.vendor, SystemInfo::eVendorIntel);
    EXPECT_EQ(c.type, SystemInfo::eTypeIntelCore);
    EXPECT_EQ(c.family, 6u);
    EXPECT_EQ(c.model, 14u);
    EXPECT_EQ(c.revision, 3u);
    EXPECT_EQ(c.simd, 0x3BBu); // MMX SSE SSE2 SSE3 SSSE3 SSE4.1 SSE4.2 AVX
    EXPECT_EQ(c.features, 0x1Fu);
    EXPECT_EQ(c.coresPerPackage, 8u);
    EXPECT_EQ(c.unitsPerCore, 2u);
    EXPECT_EQ(c.name, "Intel(R) Core(TM) i7 CPU @ 2.60GHz");
    EXPECT_EQ(IA32::CPUID::Standard::uMaxCall, 0xBu);
    EXPECT_EQ(IA32::CPUID::Extended::uMaxCall, 0x80000008u);
}

TEST(IA32, DecodesVendorsTypesAndCoreCountsFromTheirLeaves)
{
    struct Case {
        const char* label;
        FakeCPU cpu;
        uint32_t vendor, type, coresPerPackage, unitsPerCore, simd, features;
        const char* name;
    };
    const uint32_t htt = bit(28);
    Case cases[] = {
        {"Intel family 6 model 12, one logical unit",
         FakeCPU("GenuineIntel", 1, 0).leaf(1, {FakeCPU::signature(6, 12, 0), 0, 0, 0}), 1, 1, 1, 1, 0, 0,
         "<Unkown>"},
        {"Intel family 15, logical units but no leaf 4",
         FakeCPU("GenuineIntel", 2, 0).leaf(1, {FakeCPU::signature(15, 2, 0), 2U << 16, 0, htt}), 1, 2, 1, 2,
         0, 0, "<Unkown>"},
        {"Intel, one core per package, no hyper-threading",
         FakeCPU("GenuineIntel", 4, 0)
             .leaf(1, {FakeCPU::signature(6, 15, 0), 1U << 16, 0, htt})
             .leaf(4, {0, 0, 0, 0}),
         1, 3, 1, 1, 0, 0, "<Unkown>"},
        {"AMD family 15, core-id bits give the cores",
         FakeCPU("AuthenticAMD", 1, 0x80000008)
             .leaf(1, {FakeCPU::signature(15, 1, 0), 0, 0, 0})
             .leaf(0x80000001, {0, 0, bit(6), bit(30) | bit(29)})
             .leaf(0x80000008, {0, 0, 3U << 12 | 5U, 0}),
         2, 5, 8, 1, 0x44, 0xA, "<Unkown>"},
        {"AMD family 6, core count from the low bits",
         FakeCPU("AuthenticAMD", 1, 0x80000008)
             .leaf(1, {FakeCPU::signature(6, 1, 0), 0, 0, 0})
             .leaf(0x80000008, {0, 0, 1, 0}),
         2, 4, 2, 1, 0, 0x8, "<Unkown>"},
        {"AMD without leaf 0x80000008",
         FakeCPU("AuthenticAMD", 1, 0x80000001).leaf(1, {FakeCPU::signature(5, 0, 0), 0, 0, 0}), 2, 0, 1, 1,
         0, 0, "<Unkown>"},
        {"Cyrix", FakeCPU("CyrixInstead", 0, 0), 5, 0, 1, 1, 0, 0, "<Unkown>"},
        {"Transmeta", FakeCPU("GenuineTMx86", 0, 0), 6, 0, 1, 1, 0, 0, "<Unkown>"},
        {"another vendor with a brand", FakeCPU("VIA VIA VIA ", 0, 0x80000004).brand("Nano"), 0, 0, 1, 1, 0,
         0, "Nano"},
        {"a brand cut short by the highest extended leaf",
         FakeCPU("GenuineIntel", 0, 0x80000003).brand("0123456789abcdef0123456789ABCDEFtail"), 1, 0, 1, 1, 0,
         0, "0123456789abcdef0123456789ABCDEF"},
        {"a brand of blanks only", FakeCPU("GenuineIntel", 0, 0x80000004).brand("    "), 1, 0, 1, 1, 0, 0,
         "<Unkown>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Caps caps = decode(c.cpu);
        EXPECT_EQ(caps.vendor, c.vendor);
        EXPECT_EQ(caps.type, c.type);
        EXPECT_EQ(caps.coresPerPackage, c.coresPerPackage);
        EXPECT_EQ(caps.unitsPerCore, c.unitsPerCore);
        EXPECT_EQ(caps.simd, c.simd);
        EXPECT_EQ(caps.features, c.features);
        EXPECT_EQ(caps.name, c.name);
    }

    // A machine without CPUID (another architecture) answers zero registers.
    Caps none;
    IA32::getCPUCaps([](uint32_t, uint32_t) { return IA32::CPUIDRegisters{}; }, none.simd, none.features,
                     none.coresPerPackage, none.unitsPerCore, none.vendor, none.type, none.family, none.model,
                     none.revision, none.name);
    EXPECT_EQ(none.vendor, 0u);
    EXPECT_EQ(none.type, 0u);
    EXPECT_EQ(none.simd, 0u);
    EXPECT_EQ(none.name, "<Unkown>");
}

// A sysctl over a table of values by name.
SystemInfo2::SysctlFunction sysctlTable(std::map<std::string, std::vector<unsigned char>> values)
{
    return [values](const char* name, void* value, size_t* size) {
        auto it = values.find(name);
        if (it == values.end() || *size < it->second.size())
            return -1;
        std::memcpy(value, it->second.data(), it->second.size());
        *size = it->second.size();
        return 0;
    };
}

template <class T> std::vector<unsigned char> bytesOf(T value)
{
    std::vector<unsigned char> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

std::vector<unsigned char> text(const std::string& s)
{
    std::vector<unsigned char> bytes(s.begin(), s.end());
    bytes.push_back(0);
    return bytes;
}

TEST(SystemInfo2, ReadsTheProcessorFiguresThroughSysctl)
{
    SystemInfo2::retrieveCPUInfo(sysctlTable({
        {"hw.physicalcpu", bytesOf<int32_t>(8)},
        {"hw.logicalcpu", bytesOf<int32_t>(16)},
        {"machdep.cpu.core_count", bytesOf<int32_t>(4)},
        {"machdep.cpu.brand_string", text(" \t  Model X")},
        {"hw.cpufrequency_max", bytesOf<int64_t>(3'200'000'000LL)},
    }));
    EXPECT_TRUE(SystemInfo2::s_calledRetrieveCPUInfo);
    EXPECT_EQ(SystemInfo2::s_numPhysicalCores, 8);
    EXPECT_EQ(SystemInfo2::s_numLogicalCores, 16);
    EXPECT_EQ(SystemInfo2::s_numProcessorPacks, 2);
    EXPECT_EQ(SystemInfo2::s_processorName, "Model X");
    EXPECT_EQ(SystemInfo2::s_processorSpeed, 3200);

    // Missing figures read as 0; without a core count there is one package.
    for (auto coreCount : {std::vector<unsigned char>{}, bytesOf<int32_t>(0)}) {
        std::map<std::string, std::vector<unsigned char>> values{{"hw.logicalcpu", bytesOf<int32_t>(2)}};
        if (!coreCount.empty())
            values["machdep.cpu.core_count"] = coreCount;
        SystemInfo2::retrieveCPUInfo(sysctlTable(values));
        EXPECT_EQ(SystemInfo2::s_numPhysicalCores, 0);
        EXPECT_EQ(SystemInfo2::s_numLogicalCores, 2);
        EXPECT_EQ(SystemInfo2::s_numProcessorPacks, 1);
        EXPECT_EQ(SystemInfo2::s_processorName, "");
        EXPECT_EQ(SystemInfo2::s_processorSpeed, 0);
    }
}

// SystemInfo::init from a table: the host reports 6 cores and 12 logical units; CPUID an Intel
// processor with 4 cores per package and 2 units per core.
class SystemInfoInit : public testing::Test {
protected:
    SystemInfo::Sources sources(std::map<std::string, std::vector<unsigned char>> sysctl)
    {
        SystemInfo::Sources s;
        s.hostProcessors = [](uint32_t& physical, uint32_t& logical) {
            physical = 6;
            logical = 12;
        };
        s.sysctl = sysctlTable(std::move(sysctl));
        s.cpuid = FakeCPU("GenuineIntel", 4, 0x80000004)
                      .leaf(1, {FakeCPU::signature(6, 13, 2), 8U << 16, 0, bit(23) | bit(28)})
                      .leaf(4, {3U << 26, 0, 0, 0})
                      .brand("CPUID brand")
                      .function();
        s.retrieveOSInfo = [this] {
            ++m_osInfoRuns;
            SystemInfo2::s_osVersion = {10, 15, 7, 0};
        };
        s.preferredLanguage = [] { return uint32_t(SystemInfo::eGerman); };
        s.currentLocale = [] { return uint32_t(SystemInfo::eFrench); };
        s.computerName = [] { return std::string("Studio Mac"); };
        return s;
    }
    void SetUp() override
    {
        SystemInfo2::s_calledRetrieveCPUInfo = false;
        SystemInfo2::s_osVersion = {};
    }
    void TearDown() override
    {
        SystemInfo2::s_calledRetrieveCPUInfo = false;
        SystemInfo2::s_osVersion = {};
    }
    int m_osInfoRuns = 0;
};

TEST_F(SystemInfoInit, TakesConsistentSysctlFigures)
{
    ASSERT_TRUE(SystemInfo::init(sources({
        {"hw.physicalcpu", bytesOf<int32_t>(8)},
        {"hw.logicalcpu", bytesOf<int32_t>(16)},
        {"machdep.cpu.core_count", bytesOf<int32_t>(4)},
        {"machdep.cpu.brand_string", text("Sysctl brand")},
    })));
    EXPECT_EQ(SystemInfo::s_uNumberOfProcessingUnits, 16u);
    EXPECT_EQ(SystemInfo::s_uNumberOfCores, 8u);
    EXPECT_EQ(SystemInfo::s_uNumberOfPackages, 2u);
    EXPECT_EQ(SystemInfo::s_uNumberOfCoresPerPackage, 4u);
    EXPECT_EQ(SystemInfo::s_uNumberOfUnitsPerCore, 2u);
    EXPECT_EQ(SystemInfo::s_strProcessorName, "Sysctl brand");
    EXPECT_EQ(SystemInfo::s_uProcessorVendor, SystemInfo::eVendorIntel);
    EXPECT_EQ(SystemInfo::s_uProcessorType, SystemInfo::eTypeIntelCore);
    EXPECT_EQ(SystemInfo::s_uProcessorRevision, 2u);
    EXPECT_EQ(SystemInfo::s_eSIMDSupport, uint32_t(SystemInfo::eMMX));
    EXPECT_EQ(SystemInfo::s_eOSType, 4u);
    EXPECT_EQ(m_osInfoRuns, 1);
    EXPECT_EQ(SystemInfo::s_uMajorVersion, 10u);
    EXPECT_EQ(SystemInfo::s_uMinorVersion, 15u);
    EXPECT_EQ(SystemInfo::s_uMicroVersion, 7u);
    EXPECT_EQ(SystemInfo::s_eOSLanguage, uint32_t(SystemInfo::eGerman));
    EXPECT_EQ(SystemInfo::s_eOSLocale, uint32_t(SystemInfo::eFrench));
    EXPECT_EQ(SystemInfo::s_strComputerName, "Studio Mac");

    // sysctl is read once, and the version only while it is null.
    SystemInfo::init(sources({}));
    EXPECT_EQ(SystemInfo::s_uNumberOfProcessingUnits, 16u);
    EXPECT_EQ(m_osInfoRuns, 1);
}

TEST_F(SystemInfoInit, FallsBackOnHostAndCPUIDFiguresWhenSysctlContradictsItself)
{
    const std::map<std::string, std::vector<unsigned char>> cases[] = {
        {},                                                                                // nothing known
        {{"hw.physicalcpu", bytesOf<int32_t>(8)}, {"hw.logicalcpu", bytesOf<int32_t>(4)}}, // fewer units
        {{"hw.physicalcpu", bytesOf<int32_t>(2)},
         {"hw.logicalcpu", bytesOf<int32_t>(4)},
         {"machdep.cpu.core_count", bytesOf<int32_t>(4)}}, // no whole package
    };
    for (const auto& sysctl : cases) {
        SystemInfo2::s_calledRetrieveCPUInfo = false;
        ASSERT_TRUE(SystemInfo::init(sources(sysctl)));
        EXPECT_EQ(SystemInfo::s_uNumberOfProcessingUnits, 12u);
        EXPECT_EQ(SystemInfo::s_uNumberOfCores, 6u);
        EXPECT_EQ(SystemInfo::s_uNumberOfCoresPerPackage, 4u);
        EXPECT_EQ(SystemInfo::s_uNumberOfUnitsPerCore, 2u);
        EXPECT_EQ(SystemInfo::s_uNumberOfPackages, 1u); // 6 cores / 4 per package
        EXPECT_EQ(SystemInfo::s_strProcessorName, "CPUID brand");
    }
}

TEST(SystemInfo, LanguageCodesComeFromTheFirstTwoCharacters)
{
    const std::pair<const char*, uint32_t> cases[] = {
        {"en", 0},    {"en_US", 0}, {"fr-CA", 1}, {"de-AT", 2}, {"ja", 3}, {"es", 4},
        {"it_IT", 6}, {"pt", 5},    {"EN", 5},    {"e", 5},     {"", 5},   {"zh-Hans", 5},
    };
    for (const auto& [name, code] : cases) {
        CFStringRef s = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
        EXPECT_EQ(Orvo::Vosk::convertMacLocaleToSystemLanguage(s), code) << name;
        CFRelease(s);
    }
    // Text that Mac Roman cannot hold, and no text at all.
    CFStringRef japanese =
        CFStringCreateWithCString(nullptr, "\xE6\x97\xA5\xE6\x9C\xAC", kCFStringEncodingUTF8);
    EXPECT_EQ(Orvo::Vosk::convertMacLocaleToSystemLanguage(japanese), 5u);
    CFRelease(japanese);
    EXPECT_EQ(Orvo::Vosk::convertMacLocaleToSystemLanguage(nullptr), 5u);
}

TEST(SystemInfo, VersionIsNullOnlyWhenEveryFieldIsZero)
{
    EXPECT_TRUE(orvo::commons::isNull({0, 0, 0, 0}));
    EXPECT_FALSE(orvo::commons::isNull({10, 15, 7, 0}));
    EXPECT_FALSE(orvo::commons::isNull({0, 0, 0, 1}));
    EXPECT_FALSE(orvo::commons::isNull({1, 0xFFFFFFFFu, 0, 0})); // the fields' sum wraps to 0
}

TEST(SystemInfo, FillsTheFactsFromThisMachine)
{
    {
        orvo_test::ScopedEnv environment;
        environment.set("LANGUAGE", nullptr);
        environment.set("LC_ALL", nullptr);
        environment.set("LC_MESSAGES", nullptr);
        environment.set("LANG", "de_AT.UTF-8");
        SystemInfo2::s_calledRetrieveCPUInfo = false;
        ASSERT_TRUE(SystemInfo::init());
    }

    EXPECT_GE(SystemInfo::s_uNumberOfProcessingUnits, 1u);
    EXPECT_GE(SystemInfo::s_uNumberOfCores, 1u);
    EXPECT_GE(SystemInfo::s_uNumberOfPackages, 1u);
    EXPECT_GE(SystemInfo::s_uNumberOfProcessingUnits, SystemInfo::s_uNumberOfCores);
    EXPECT_FALSE(SystemInfo::s_strProcessorName.empty());
    EXPECT_EQ(SystemInfo::s_eOSLanguage, uint32_t(SystemInfo::eGerman));
    EXPECT_EQ(SystemInfo::s_eOSLocale, uint32_t(SystemInfo::eGerman));
    EXPECT_FALSE(SystemInfo::s_strComputerName.empty());
    EXPECT_GE(SystemInfo::s_uMajorVersion, 1u) << "the running kernel's version";
#if defined(__x86_64__)
    EXPECT_EQ(SystemInfo2::s_osTargetISA, 2u);
    EXPECT_NE(SystemInfo::s_uProcessorVendor, 0u) << "an x86-64 processor of a known vendor";
    EXPECT_TRUE(SystemInfo::s_eSIMDSupport & SystemInfo::eSSE2);
    EXPECT_TRUE(SystemInfo::s_eProcessorFeatures & SystemInfo::eLongMode);
#endif
}

} // namespace
