#pragma once
// Shared set-up of the device library's tests: the simulated bus installed as the USB back-end,
// simulated Kessa interfaces and scripted devices to plug into it, and readable setup packets.
#include <Dax2/USBDeviceFactory.h>

#include <IOKit/IOKitLib.h>
#include <OrvoPlatform/SimBus.h>
#include <OrvoPlatform/SimKessa.h>
#include <OrvoTesting/SimKessaFixture.h>
#include <OrvoTesting/VirtualTime.h>

#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dax2_test {

using Orvo::Dax2::eUSBDeviceType;
using Orvo::Dax2::USBDeviceFactory;
using Orvo::Dax2::USBDeviceFilter;
using Orvo::Dax2::USBDeviceOSHandle;
using orvo::platform::usb::DeviceId;
using orvo::platform::usb::RegistryProperty;
using orvo::platform::usb::SetupPacket;
using orvo::platform::usb::SimBus;
using orvo::platform::usb::SimFault;
using orvo::platform::usb::SimKessa;
using orvo::platform::usb::SimKessaConfig;
using orvo::platform::usb::SimTransfer;

constexpr uint16_t kVendor = orvo_test::kSimVendor;
constexpr uint16_t kProduct = 0x1021;

using orvo_test::KessaSpec;
using orvo_test::makeKessa;

// Copies as much of `answer` as the request asked for.
inline IOReturn answer(const std::vector<uint8_t>& bytes, const SetupPacket& setup, uint8_t* data,
                       uint32_t& bytesDone)
{
    bytesDone = static_cast<uint32_t>(std::min<size_t>(bytes.size(), setup.wLength));
    if (bytesDone)
        std::memcpy(data, bytes.data(), bytesDone);
    return kIOReturnSuccess;
}

inline std::vector<uint8_t> deviceDescriptor(uint16_t vendorId, uint16_t productId, uint8_t manufacturerIndex,
                                             uint8_t productIndex, uint8_t serialIndex, uint8_t length = 18)
{
    std::vector<uint8_t> bytes{length,
                               1,
                               0x00,
                               0x02,
                               0,
                               0,
                               0,
                               64,
                               static_cast<uint8_t>(vendorId),
                               static_cast<uint8_t>(vendorId >> 8),
                               static_cast<uint8_t>(productId),
                               static_cast<uint8_t>(productId >> 8),
                               0x00,
                               0x01,
                               manufacturerIndex,
                               productIndex,
                               serialIndex,
                               1};
    bytes.resize(std::max<size_t>(length, 18));
    return bytes;
}

// A device that answers every request through a function of the test's.
class ScriptedDevice final : public orvo::platform::usb::SimDevice {
public:
    using Handler = std::function<IOReturn(const SetupPacket&, uint8_t*, uint32_t&)>;

    ScriptedDevice(uint16_t vendorId, uint16_t productId, Handler handler)
        : m_vendorId(vendorId), m_productId(productId), m_handler(std::move(handler))
    {
    }

    orvo::platform::usb::DeviceDescription description() const override
    {
        orvo::platform::usb::DeviceDescription description;
        description.vendorId = m_vendorId;
        description.productId = m_productId;
        description.releaseNumber = 0x0100;
        return description;
    }
    void pluggedIn() override {}
    IOReturn handleRequest(const SetupPacket& setup, uint8_t* data, uint32_t& bytesDone) override
    {
        bytesDone = 0;
        return m_handler(setup, data, bytesDone);
    }

private:
    uint16_t m_vendorId;
    uint16_t m_productId;
    Handler m_handler;
};

// A vendor-interface device that answers the standard device descriptor (without strings) and
// every vendor read with `byte`, and accepts every vendor write.
inline std::shared_ptr<ScriptedDevice> makeVendorDevice(uint8_t byte, uint16_t vendorId = kVendor)
{
    return std::make_shared<ScriptedDevice>(
        vendorId, kProduct, [byte, vendorId](const SetupPacket& setup, uint8_t* data, uint32_t& done) {
            if (setup.bmRequestType == 0x80 && setup.wValue == 0x0100)
                return answer(deviceDescriptor(vendorId, kProduct, 0, 0, 0), setup, data, done);
            if (setup.bmRequestType == 0xC0)
                return answer({byte}, setup, data, done);
            if (setup.bmRequestType == 0x40)
                return kIOReturnSuccess;
            return kIOUSBPipeStalled;
        });
}

// The setup packet as on the wire, "C0 01 00 00 05 01 01 00".
inline std::string setupText(const SimTransfer& transfer)
{
    std::string text;
    char byte[4];
    for (uint8_t value : transfer.setup) {
        std::snprintf(byte, sizeof byte, text.empty() ? "%02X" : " %02X", value);
        text += byte;
    }
    return text;
}

// The product id of a USB device service; -1 when it has none.
inline int64_t productIdOf(uint32_t service)
{
    CFStringRef key = CFStringCreateWithCString(kCFAllocatorDefault, "idProduct", kCFStringEncodingUTF8);
    CFTypeRef value = IORegistryEntryCreateCFProperty(service, key, kCFAllocatorDefault, 0);
    CFRelease(key);
    int64_t number = -1;
    if (value) {
        CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt64Type, &number);
        CFRelease(value);
    }
    return number;
}

// The simulated bus as the registry's USB back-end for the length of a test.
class BusFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto bus = std::make_unique<SimBus>();
        m_bus = bus.get();
        ASSERT_EQ(kIOReturnSuccess, orvo::platform::usb::installBackend(std::move(bus)));
    }
    void TearDown() override
    {
        for (uint32_t service : m_retained)
            IOObjectRelease(service);
        orvo::platform::usb::installBackend(nullptr);
        orvo_test::runUntilIdle();
    }

    // The service of every device present that `filter` matches, in arrival order, each held until
    // the test ends.
    std::vector<uint32_t> servicesMatching(const USBDeviceFilter& filter)
    {
        std::vector<uint32_t> services;
        USBDeviceFactory factory;
        factory.setCallbacks(
            [&](const USBDeviceOSHandle& handle, const USBDeviceFilter&) {
                IOObjectRetain(handle.service);
                services.push_back(handle.service);
            },
            {});
        factory.initWithDeviceFilter(filter, false);
        m_retained.insert(m_retained.end(), services.begin(), services.end());
        return services;
    }
    // The service of every USB device present.
    std::vector<uint32_t> presentServices()
    {
        return servicesMatching(USBDeviceFilter(eUSBDeviceType::USB, nullptr, "IOUSBDevice"));
    }

    // The transfers since the log was last cleared, as setup texts.
    std::vector<std::string> setupTexts() const
    {
        std::vector<std::string> texts;
        for (const SimTransfer& transfer : m_bus->transferLog())
            texts.push_back(setupText(transfer));
        return texts;
    }

    static void runUntilIdle() { orvo_test::runUntilIdle(); }

    SimBus* m_bus = nullptr;
    std::vector<uint32_t> m_retained;
};

} // namespace dax2_test
