#include "Vosk/IA32.h"

#include "Vosk/SystemInfo.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace Orvo::Vosk::IA32 {

uint32_t CPUID::Standard::uMaxCall = 0;
uint32_t CPUID::Extended::uMaxCall = 0;

namespace {

bool bit(uint32_t value, unsigned index)
{
    return (value >> index) & 1U;
}

uint32_t bits(uint32_t value, unsigned low, unsigned high)
{
    return (value >> low) & ((1U << (high - low + 1)) - 1);
}

void appendRegister(std::string& text, uint32_t value)
{
    char bytes[4];
    std::memcpy(bytes, &value, sizeof bytes);
    text.append(bytes, sizeof bytes);
}

uint32_t processorType(uint32_t vendor, uint32_t family, uint32_t model)
{
    if (vendor == SystemInfo::eVendorIntel) {
        if (family == 6)
            return model <= 12 ? SystemInfo::eTypeIntelP6 : SystemInfo::eTypeIntelCore;
        if (family == 15)
            return SystemInfo::eTypeIntelNetBurst;
    } else if (vendor == SystemInfo::eVendorAMD) {
        if (family == 6)
            return SystemInfo::eTypeAMDK7;
        if (family == 15)
            return SystemInfo::eTypeAMDK8;
    }
    return SystemInfo::eTypeOther;
}

} // namespace

CPUIDFunction machineCPUID()
{
    return [](uint32_t leaf, uint32_t subleaf) {
        CPUIDRegisters r;
#if defined(__x86_64__) || defined(__i386__)
        __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
#else
        (void)leaf;
        (void)subleaf;
#endif
        return r;
    };
}

void getCPUCaps(const CPUIDFunction& cpuid, uint32_t& simd, uint32_t& features, uint32_t& coresPerPackage,
                uint32_t& unitsPerCore, uint32_t& vendor, uint32_t& type, uint32_t& family, uint32_t& model,
                uint32_t& revision, std::string& name)
{
    simd = 0;
    features = 0;
    coresPerPackage = 1;
    unitsPerCore = 1;

    CPUIDRegisters leaf0 = cpuid(0, 0);
    CPUID::Standard::uMaxCall = leaf0.eax;
    std::string vendorText;
    appendRegister(vendorText, leaf0.ebx);
    appendRegister(vendorText, leaf0.edx);
    appendRegister(vendorText, leaf0.ecx);

    CPUIDRegisters leaf1;
    if (CPUID::Standard::uMaxCall >= 1) {
        leaf1 = cpuid(1, 0);
        family = bits(leaf1.eax, 8, 11);
        model = bits(leaf1.eax, 4, 7);
        revision = bits(leaf1.eax, 0, 3);
        const struct {
            uint32_t CPUIDRegisters::*reg;
            unsigned bit;
            uint32_t flag;
        } kSIMD[] = {
            {&CPUIDRegisters::edx, 23, SystemInfo::eMMX},   {&CPUIDRegisters::edx, 25, SystemInfo::eSSE},
            {&CPUIDRegisters::edx, 26, SystemInfo::eSSE2},  {&CPUIDRegisters::ecx, 0, SystemInfo::eSSE3},
            {&CPUIDRegisters::ecx, 9, SystemInfo::eSSSE3},  {&CPUIDRegisters::ecx, 19, SystemInfo::eSSE41},
            {&CPUIDRegisters::ecx, 20, SystemInfo::eSSE42}, {&CPUIDRegisters::ecx, 28, SystemInfo::eAVX},
        };
        for (const auto& entry : kSIMD)
            if (bit(leaf1.*entry.reg, entry.bit))
                simd |= entry.flag;
        if (bit(leaf1.ecx, 13))
            features |= SystemInfo::eCMPXCHG16B;
    }

    CPUID::Extended::uMaxCall = cpuid(0x80000000, 0).eax;
    CPUIDRegisters extended1;
    if (CPUID::Extended::uMaxCall >= 0x80000001) {
        extended1 = cpuid(0x80000001, 0);
        if (bit(extended1.edx, 29))
            features |= SystemInfo::eLongMode;
        if (bit(extended1.edx, 20))
            features |= SystemInfo::eNoExecute;
    }
    std::string brand;
    for (uint32_t leaf = 0x80000002; leaf <= 0x80000004 && leaf <= CPUID::Extended::uMaxCall; ++leaf) {
        CPUIDRegisters r = cpuid(leaf, 0);
        for (uint32_t value : {r.eax, r.ebx, r.ecx, r.edx})
            appendRegister(brand, value);
    }
    brand = brand.substr(0, brand.find('\0'));

    if (vendorText == "GenuineIntel") {
        vendor = SystemInfo::eVendorIntel;
        if (bit(leaf1.edx, 28)) {
            uint32_t logical = bits(leaf1.ebx, 16, 23);
            unitsPerCore = logical;
            if (CPUID::Standard::uMaxCall >= 4) {
                coresPerPackage = (cpuid(4, 0).eax >> 26) + 1;
                if (coresPerPackage > 1)
                    features |= SystemInfo::eMultiCore;
                unitsPerCore = logical / coresPerPackage;
                if (unitsPerCore >= 2)
                    features |= SystemInfo::eHyperThreading;
            }
        }
    } else if (vendorText == "AuthenticAMD") {
        vendor = SystemInfo::eVendorAMD;
        if (bit(extended1.ecx, 6))
            simd |= SystemInfo::eSSE4a;
        if (bit(extended1.edx, 30))
            simd |= SystemInfo::e3DNowExt;
        if (CPUID::Extended::uMaxCall >= 0x80000008) {
            uint32_t ecx = cpuid(0x80000008, 0).ecx;
            uint32_t idBits = bits(ecx, 12, 15);
            coresPerPackage = idBits != 0 ? 1U << idBits : bits(ecx, 0, 7) + 1;
            if (coresPerPackage != 1)
                features |= SystemInfo::eMultiCore;
        }
    } else if (vendorText == "CyrixInstead") {
        vendor = SystemInfo::eVendorCyrix;
    } else if (vendorText == "GenuineTMx86") {
        vendor = SystemInfo::eVendorTransmeta;
    } else {
        vendor = SystemInfo::eVendorOther;
    }
    type = processorType(vendor, family, model);

    size_t start = brand.find_first_not_of(' ');
    name = start == std::string::npos ? std::string("<Unkown>") : brand.substr(start);
}

void getCPUCaps(uint32_t& simd, uint32_t& features, uint32_t& coresPerPackage, uint32_t& unitsPerCore,
                uint32_t& vendor, uint32_t& type, uint32_t& family, uint32_t& model, uint32_t& revision,
                std::string& name)
{
    getCPUCaps(machineCPUID(), simd, features, coresPerPackage, unitsPerCore, vendor, type, family, model,
               revision, name);
}

} // namespace Orvo::Vosk::IA32
