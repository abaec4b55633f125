#pragma once
// Processor facts from the CPUID instruction: vendor, family, model, instruction-set support,
// cores and logical units, brand text.
//
// The decoding reads the leaves through a CPUIDFunction, so that it can be fed a table; the
// machine's function executes CPUID on x86-64 and answers zero registers elsewhere (which decodes
// as an unknown processor without features).
#include <cstdint>
#include <functional>
#include <string>

namespace Orvo::Vosk::IA32 {

struct CPUIDRegisters {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};

// The registers of CPUID for a leaf and subleaf.
using CPUIDFunction = std::function<CPUIDRegisters(uint32_t leaf, uint32_t subleaf)>;

namespace CPUID {
// The highest standard and extended leaves, as the last decoding found them.
struct Standard {
    static uint32_t uMaxCall;
};
struct Extended {
    static uint32_t uMaxCall;
};
} // namespace CPUID

CPUIDFunction machineCPUID();

// Decodes the facts; codes and bits as SystemInfo keeps them (Vosk/SystemInfo.h). The name is the
// brand text without leading blanks, "<Unkown>" when there is none.
void getCPUCaps(const CPUIDFunction& cpuid, uint32_t& simd, uint32_t& features, uint32_t& coresPerPackage,
                uint32_t& unitsPerCore, uint32_t& vendor, uint32_t& type, uint32_t& family, uint32_t& model,
                uint32_t& revision, std::string& name);
// The same for this machine's processor.
void getCPUCaps(uint32_t& simd, uint32_t& features, uint32_t& coresPerPackage, uint32_t& unitsPerCore,
                uint32_t& vendor, uint32_t& type, uint32_t& family, uint32_t& model, uint32_t& revision,
                std::string& name);

} // namespace Orvo::Vosk::IA32
