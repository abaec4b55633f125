#pragma once
// The IOKit side of a device of the maker's kernel driver: a connection to the driver's user client,
// the two blocks it hands out, the driver's version from the registry and the mapped display memory.
#include <Dax2/FX2Device.h>
#include <Dax2/MorvikUSBDeviceInfo.h>

#include "macOS/USBDeviceOSImpl.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Orvo::Dax2 {

class FX2Device::OSImpl : public USBDevice::OSImpl {
public:
    explicit OSImpl(FX2Device& owner) : m_pOwner(&owner) {}
    // Releases what a missing disconnect left.
    ~OSImpl() override;

    // Opens the driver connection and reads what the device keeps (see FX2Device.h).
    bool connect(uint32_t service) override;
    // Unmaps, closes the connection and releases the service.
    void disconnect() override;
    // Identity and strings from a new read of the information block.
    bool getDeviceInfo(USBDeviceInfo& info, Status& status) const override;
    // True with the driver's version text.
    bool getDriverVersion(std::string& version) const override;
    // The version text as a.b.c.d, ORed into `version` as a<<24 | b<<16 | c<<8 | d; true when
    // `version` is non-zero afterwards.
    bool getDriverVersion(uint32_t& version) const override;

    // One block from the driver, asked for again (100, 200, 300 ms later) while it is not ready.
    // False when a call fails or the block is still not ready after the third retry.
    static bool getMorvikUSBDeviceInfo(io_connect_t connection, MorvikUSBDeviceInfo& info);
    static bool getMorvikUSBDeviceSpec(io_connect_t connection, MorvikUSBDeviceSpec& spec);

    // How the retries wait; tests replace it so that they do not.
    using SleepFunction = void (*)(uint32_t milliseconds);
    static SleepFunction s_sleep;

    // What the library supplies for a model when the driver cannot hand out its capability
    // block, and whether it is the model with a display.
    struct ModelDefaults {
        uint16_t productId;
        std::array<uint8_t, 8> specBytes; // in the order FX2Device keeps them
        bool hasDisplay;
    };
    static const std::vector<ModelDefaults> kBuiltInModelDefaults;
    // The list in use: the built-in one; tests put a list of their own models here.
    static const std::vector<ModelDefaults>* s_pModelDefaults;

    // The mapped display memory; 0 when none is mapped.
    mach_vm_address_t displayMemory() const { return m_displayMemory; }

private:
    static const ModelDefaults* defaultsFor(uint16_t productId);
    void closeConnection();

    FX2Device* m_pOwner;
    io_connect_t m_connection = IO_OBJECT_NULL;
    io_service_t m_openedService = IO_OBJECT_NULL;   // one reference owned
    mach_port_t m_notificationPort = MACH_PORT_NULL; // never set in this program
    CFRunLoopSourceRef m_notificationSource = nullptr;
    mach_vm_address_t m_displayMemory = 0;
};

} // namespace Orvo::Dax2
