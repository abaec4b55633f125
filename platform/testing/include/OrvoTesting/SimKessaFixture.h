#pragma once
// The simulated Kessa interface that tests plug into the simulated bus, made one way for every test
// program.
#include <OrvoPlatform/SimKessa.h>

#include <cstdint>
#include <memory>
#include <string>

namespace orvo_test {

// The vendor id of the tests' simulated interfaces, where a test does not take the program's own.
constexpr uint16_t kSimVendor = 0xF0E1;

// What tests choose of a simulated Kessa, in this order; the rest is SimKessaConfig's default.
struct KessaSpec {
    uint16_t vendorId = kSimVendor;
    uint8_t hardwareRevision = 2;
    std::string serialNumber = "SIM00001";
    uint16_t productId = 0x1021;
    uint16_t releaseNumber = 0x0100;
};

// A simulated Kessa of `spec` that holds `flash` as its stored settings.
inline std::shared_ptr<orvo::platform::usb::SimKessa>
makeKessa(const KessaSpec& spec = {}, const orvo::platform::usb::KessaSettings& flash = {})
{
    orvo::platform::usb::SimKessaConfig config;
    config.vendorId = spec.vendorId;
    config.productId = spec.productId;
    config.hardwareRevision = spec.hardwareRevision;
    config.serialNumber = spec.serialNumber;
    config.releaseNumber = spec.releaseNumber;
    return std::make_shared<orvo::platform::usb::SimKessa>(config, flash);
}

} // namespace orvo_test
