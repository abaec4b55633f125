#pragma once
// MorvikUSBDeviceInfo and MorvikUSBDeviceSpec: the two blocks the maker's kernel driver hands out
// through its user client. Wire formats between driver and library: packed, host byte order.
#include <cstddef>
#include <cstdint>

namespace Orvo::Dax2 {

#pragma pack(push, 1)

// The device information block (110 bytes).
struct MorvikUSBDeviceInfo {
    static constexpr size_t kTextSize = 33;

    uint16_t vendorId;
    uint16_t productId;
    // Zero-terminated texts of at most kTextSize bytes; a text that fills its field has no zero.
    char serialNumber[kTextSize];
    char productName[kTextSize];
    char manufacturerName[kTextSize];
    uint8_t unused;
    uint16_t version; // 0 while the device is not ready; the release number
    uint16_t value;
    uint8_t flag1;
    uint8_t flag2;
};

// The device capability block (14 bytes).
struct MorvikUSBDeviceSpec {
    uint16_t ready; // 0 while the device is not ready
    uint8_t unused1;
    uint8_t bytes[8]; // block bytes 3 to 10
    uint8_t unused2[3];
};

#pragma pack(pop)

static_assert(sizeof(MorvikUSBDeviceInfo) == 110, "the driver's information block is 110 bytes");
static_assert(offsetof(MorvikUSBDeviceInfo, version) == 104, "the version word is at byte 104");
static_assert(sizeof(MorvikUSBDeviceSpec) == 14, "the driver's capability block is 14 bytes");

} // namespace Orvo::Dax2
