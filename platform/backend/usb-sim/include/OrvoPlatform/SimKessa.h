#pragma once
// The simulated Kessa audio interface, a device of the simulated bus (SimBus.h).
//
// It answers the standard GET_DESCRIPTOR requests for its device descriptor and its strings
// (1 manufacturer "Orvo", 2 product "Kessa", 3 serial number; string 0 the language list) and the
// vendor requests of the interface, one byte each:
//   read  C0 rr 00 00 iL iH 01 00, one byte in;   write 40 rr vv 00 iL iH 00 00, no data.
//   wIndex = page << 8 | channel: page 0 the live settings, page 1 the start-up settings; channels
//   A to D are 3, 5, 7, 9.
//   0xB3 read, wIndex 2: the hardware revision.   0x01 Direct Thru (0 or 1).
//   0x02 input mode (1 Phono, 0 Line).            0x03 Multicore Cable (0 or 1), revision 2 only.
//   0x10 write, wValue 0, wIndex 0: store the start-up settings in flash.
// Every other request stalls: wrong direction, length, value, page, channel or request code.
//
// It keeps live, start-up and flash settings per channel. Plugging it in loads the live and
// start-up settings from flash; a page-1 write changes the start-up settings only. Thread-safe:
// tests may read and set its state from any thread.
#include <OrvoPlatform/FutexMutex.h>
#include <OrvoPlatform/KessaFlash.h>
#include <OrvoPlatform/SimDevice.h>

#include <mutex>
#include <string>

namespace orvo::platform::usb {

struct SimKessaConfig {
    uint16_t vendorId = 0; // mandatory: the maker's vendor id the device library looks for
    uint16_t productId = 0x1021;
    uint16_t releaseNumber = 0x0100; // bcdDevice, the firmware version
    uint8_t hardwareRevision = 2;    // 1 or 2
    std::string serialNumber = "SIM00001";
    // When set, the flash is kept in this file (KessaFlash.h): written each time the interface
    // stores its start-up settings, so a stored configuration outlives a crash.
    std::string flashFile;
};

class SimKessa final : public SimDevice {
public:
    static constexpr uint8_t kRequestDirectThru = 0x01;
    static constexpr uint8_t kRequestInputMode = 0x02;
    static constexpr uint8_t kRequestMulticoreCable = 0x03;
    static constexpr uint8_t kRequestStoreStartup = 0x10;
    static constexpr uint8_t kRequestHardwareRevision = 0xB3;

    explicit SimKessa(const SimKessaConfig& config, const KessaSettings& flash = {});

    // The settings of one page (0 live, 1 start-up) and the flash.
    KessaSettings settings(uint8_t page) const;
    KessaSettings flash() const;
    // Replaces the flash, as a firmware update would; live and start-up follow at the next plug-in.
    void setFlash(const KessaSettings& flash);
    // Writes the flash to the configured flash file, making its folder (mode 0700) and the ones
    // above it when missing. True when written or when no file is configured; a failure is said on
    // standard error.
    bool saveFlashFile() const;

    // SimDevice
    DeviceDescription description() const override;
    void pluggedIn() override;
    IOReturn handleRequest(const SetupPacket& setup, uint8_t* data, uint32_t& bytesDone) override;

private:
    IOReturn answerDescriptor(const SetupPacket& setup, uint8_t* data, uint32_t& bytesDone) const;
    IOReturn answerVendor(const SetupPacket& setup, uint8_t* data, uint32_t& bytesDone);
    // Where the setting a vendor request with `wIndex` addresses is kept, or null for an unknown
    // page or channel. It reads no setting, so it needs no lock; the setting itself is read and
    // written with m_settingsLock held.
    KessaChannelSettings* channelFor(uint16_t wIndex);

    using Guard = std::lock_guard<FutexMutex>;

    const SimKessaConfig m_config;
    mutable FutexMutex m_settingsLock; // guards the settings
    mutable std::mutex m_fileMutex;    // one write of the flash file at a time, taken before m_settingsLock
    KessaSettings m_live;
    KessaSettings m_startup;
    KessaSettings m_flash;
};

} // namespace orvo::platform::usb
