// The libusb back-end's pipes as far as a machine without USB devices shows them: interfaces read
// from configuration descriptors, the refusal to claim anything but vendor-specific interfaces, and
// the mapping of transfer results.
#include <OrvoPlatform/LibusbBackend.h>

#include <libusb.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace orvo::platform::usb;

// A configuration of an audio interface (class 1), a vendor-specific interface (class 0xFF) with
// a bulk IN and an interrupt OUT endpoint, a HID interface (class 3) and an interface with no
// alternate setting at all.
class SyntheticConfiguration {
public:
    SyntheticConfiguration()
    {
        m_vendorEndpoints[0].bEndpointAddress = 0x81;
        m_vendorEndpoints[0].bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
        m_vendorEndpoints[0].wMaxPacketSize = 0x1840; // 64 bytes, with high-bandwidth bits set
        m_vendorEndpoints[1].bEndpointAddress = 0x02;
        m_vendorEndpoints[1].bmAttributes = LIBUSB_TRANSFER_TYPE_INTERRUPT;
        m_vendorEndpoints[1].wMaxPacketSize = 8;
        m_vendorEndpoints[1].bInterval = 4;
        setting(m_settings[0], 0, LIBUSB_CLASS_AUDIO, 2);
        setting(m_settings[1], 1, LIBUSB_CLASS_VENDOR_SPEC, 1);
        m_settings[1].bNumEndpoints = 2;
        m_settings[1].endpoint = m_vendorEndpoints;
        setting(m_settings[2], 2, LIBUSB_CLASS_HID, 0);
        for (int i = 0; i < 3; ++i)
            m_interfaces[i] = {&m_settings[i], 1};
        m_interfaces[3] = {nullptr, 0};
        m_config.bNumInterfaces = 4;
        m_config.interface = m_interfaces;
    }
    const libusb_config_descriptor& config() const { return m_config; }

private:
    static void setting(libusb_interface_descriptor& setting, uint8_t number, uint8_t interfaceClass,
                        uint8_t subClass)
    {
        setting.bInterfaceNumber = number;
        setting.bInterfaceClass = interfaceClass;
        setting.bInterfaceSubClass = subClass;
    }

    libusb_endpoint_descriptor m_vendorEndpoints[2]{};
    libusb_interface_descriptor m_settings[3]{};
    libusb_interface m_interfaces[4]{};
    libusb_config_descriptor m_config{};
};

TEST(UsbLibusbPipes, ReadsInterfacesFromTheConfigurationDescriptor)
{
    SyntheticConfiguration synthetic;
    const std::vector<InterfaceDescription> interfaces = interfacesOfConfiguration(synthetic.config());
    ASSERT_EQ(3u, interfaces.size()) << "the interface without a setting is left out";
    EXPECT_EQ(LIBUSB_CLASS_AUDIO, interfaces[0].interfaceClass);
    EXPECT_EQ(2, interfaces[0].interfaceSubClass);
    ASSERT_EQ(2u, interfaces[1].endpoints.size());
    const EndpointDescription& bulkIn = interfaces[1].endpoints[0];
    EXPECT_TRUE(bulkIn.isIn());
    EXPECT_EQ(1, bulkIn.number());
    EXPECT_EQ(LIBUSB_TRANSFER_TYPE_BULK, bulkIn.transferType());
    EXPECT_EQ(64, bulkIn.maxPacketSize);
    const EndpointDescription& interruptOut = interfaces[1].endpoints[1];
    EXPECT_FALSE(interruptOut.isIn());
    EXPECT_EQ(LIBUSB_TRANSFER_TYPE_INTERRUPT, interruptOut.transferType());
    EXPECT_EQ(4, interruptOut.interval);

    libusb_config_descriptor empty{};
    empty.bNumInterfaces = 2; // counts without the array behind them
    EXPECT_TRUE(interfacesOfConfiguration(empty).empty());
}

TEST(UsbLibusbPipes, ClaimsOnlyVendorSpecificInterfaces)
{
    SyntheticConfiguration synthetic;
    const std::vector<InterfaceDescription> interfaces = interfacesOfConfiguration(synthetic.config());
    const struct {
        uint8_t number;
        IOReturn expected;
    } cases[] = {
        {0, kIOReturnExclusiveAccess}, // audio: the kernel's audio driver keeps it
        {1, kIOReturnSuccess},         // vendor specific
        {2, kIOReturnExclusiveAccess}, // HID
        {3, kIOUSBInterfaceNotFound},  // no alternate setting, so not offered
        {7, kIOUSBInterfaceNotFound},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, mayClaimInterface(interfaces, c.number)) << int(c.number);

    // A back-end without that device claims nothing and transfers nothing.
    LibusbBackend backend;
    uint32_t done = 5;
    EXPECT_EQ(kIOReturnNoDevice, backend.claimInterface(42, 1));
    EXPECT_EQ(kIOReturnNoDevice, backend.pipeTransfer(42, 1, 0x81, kUSBBulk, nullptr, 0, 100, done));
    EXPECT_EQ(0u, done);
    EXPECT_EQ(kIOReturnNoDevice, backend.submitPipeTransfer(42, 1, 0x81, kUSBBulk, 1, 64, nullptr));
    std::vector<InterfaceDescription> none;
    EXPECT_EQ(kIOReturnNoDevice, backend.interfaces(42, none));
}

TEST(UsbLibusbPipes, MapsTransferStatusToIOReturn)
{
    const struct {
        int status;
        IOReturn expected;
    } cases[] = {
        {LIBUSB_TRANSFER_COMPLETED, kIOReturnSuccess},
        {LIBUSB_TRANSFER_CANCELLED, kIOReturnAborted},
        {LIBUSB_TRANSFER_STALL, static_cast<IOReturn>(0xE000404Fu)},
        {LIBUSB_TRANSFER_NO_DEVICE, kIOReturnNoDevice},
        {LIBUSB_TRANSFER_TIMED_OUT, kIOReturnTimeout},
        {LIBUSB_TRANSFER_OVERFLOW, kIOReturnOverrun},
        {LIBUSB_TRANSFER_ERROR, kIOReturnIOError},
        {99, kIOReturnIOError},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ioReturnFromTransferStatus(c.status)) << c.status;
}

} // namespace
