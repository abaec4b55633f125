#pragma once
// FX2Device: a device served by the maker's kernel driver, reached through the driver's user client
// rather than the USB device interface. At connect it opens a connection to the driver, reads the
// driver's device information and capability blocks and the driver's version, and for the model
// with a display maps the driver's display memory.
//
// A block the driver answers as not ready is asked for again after 100, 200 and 300 ms, sleeping on
// the calling thread, so connect and discovery can stall up to 600 ms per block. Connect and
// disconnect hold the device mutex. Nothing calls back. It holds no USB device interface, so its
// control transfers answer kStatusNotConnected.
#include <Dax2/USBDevice.h>
#include <Dax2/USBDeviceInfo.h>
#include <Dax2/USBDeviceOSHandle.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace Orvo::Dax2 {

class FX2Device : public USBDevice {
public:
    class OSImpl;

    // An unconnected device of type VendorDriver.
    FX2Device();
    ~FX2Device() override;

    // The identity (and, with strings, the strings) of a driver service without making a device
    // object; false when the driver cannot be opened or its information block cannot be read.
    static bool getDeviceInfoForOSHandle(const USBDeviceOSHandle& handle, USBDeviceInfo& info,
                                         bool withStrings);

    // What the last connect read: the information block's value at bytes 106-107, its two flags
    // (bytes 108 and 109 non-zero) and the eight capability bytes (block bytes 3, 4, 5, 6, 8,
    // 7, 10 and 9, or the model's defaults when the block could not be read).
    uint16_t getInfoValue() const { return m_uInfoValue; }
    const std::array<bool, 2>& getInfoFlags() const { return m_infoFlags; }
    const std::array<uint8_t, 8>& getSpecBytes() const { return m_specBytes; }

protected:
    static OSImpl* createOSImpl(FX2Device& owner);

private:
    friend class OSImpl;

    explicit FX2Device(OSImpl* pOSImpl);

    OSImpl* m_pFX2Impl; // the same object the base owns as its OSImpl
    uint16_t m_uInfoValue = 0;
    std::string m_strDriverVersion; // "???" when the registry has none
    std::array<uint8_t, 8> m_specBytes{};
    std::array<uint8_t, 2> m_specExtra{5, 2}; // per-device bytes of the library's own
    std::array<bool, 2> m_infoFlags{};
    // Slots for the driver's notifications; nothing in this program sets them.
    std::array<std::function<void()>, 6> m_callbacks;
};

} // namespace Orvo::Dax2
