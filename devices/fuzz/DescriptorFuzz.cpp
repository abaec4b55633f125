// libFuzzer harness of what an interface answers: each input scripts one simulated interface on the
// simulated bus, its device descriptor, its string descriptors and its answers to the vendor
// requests, and the control panel's device object connects to it, reads its identity and strings,
// its hardware revision and every channel's settings of both pages, changes a setting, stores to
// flash and disconnects. Nothing the device answers may crash it. Build with clang and
// -DORVO_FUZZ=ON, then run:
//   orvo_descriptor_fuzz -max_len=1024 <corpus folder>
#include <AudioClient/Device.h>
#include <AudioClient/DeviceIds.h>

#include <CoreFoundation/CFRunLoop.h>
#include <OrvoPlatform/SimBus.h>
#include <OrvoPlatform/SimDevice.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using orvo::platform::usb::SetupPacket;

// Answers every request from the input: the device descriptor and strings 0 to 3 (other indices
// reuse them) are chunks read once, each vendor read takes its answer from the rest of the input.
class ScriptedInterface final : public orvo::platform::usb::SimDevice {
public:
    explicit ScriptedInterface(FuzzedDataProvider& input) : m_input(input)
    {
        m_deviceDescriptor = chunk();
        for (std::vector<uint8_t>& text : m_strings)
            text = chunk();
    }

    orvo::platform::usb::DeviceDescription description() const override
    {
        orvo::platform::usb::DeviceDescription description;
        description.vendorId = AudioClient::interfaceVendorId();
        description.productId = AudioClient::kInterfaceProductId;
        description.releaseNumber = 0x0100;
        return description;
    }
    void pluggedIn() override {}

    IOReturn handleRequest(const SetupPacket& setup, uint8_t* data, uint32_t& bytesDone) override
    {
        bytesDone = 0;
        if (setup.bmRequestType == 0x80 && setup.bRequest == 6) {
            if (setup.wValue == 0x0100)
                return answer(m_deviceDescriptor, setup, data, bytesDone);
            if ((setup.wValue >> 8) == 3)
                return answer(m_strings[(setup.wValue & 0xFF) % m_strings.size()], setup, data, bytesDone);
            return kIOUSBPipeStalled;
        }
        // Vendor requests: a choice of stall, nothing, or up to four bytes of the input.
        const uint8_t choice = m_input.ConsumeIntegral<uint8_t>();
        if (choice % 8 == 0)
            return kIOUSBPipeStalled;
        if (setup.bmRequestType == 0xC0)
            return answer(m_input.ConsumeBytes<uint8_t>(choice % 5), setup, data, bytesDone);
        return kIOReturnSuccess;
    }

private:
    std::vector<uint8_t> chunk() { return m_input.ConsumeBytes<uint8_t>(m_input.ConsumeIntegral<uint8_t>()); }

    static IOReturn answer(const std::vector<uint8_t>& bytes, const SetupPacket& setup, uint8_t* data,
                           uint32_t& bytesDone)
    {
        bytesDone = static_cast<uint32_t>(std::min<size_t>(bytes.size(), setup.wLength));
        if (bytesDone)
            std::memcpy(data, bytes.data(), bytesDone);
        return kIOReturnSuccess;
    }

    FuzzedDataProvider& m_input;
    std::vector<uint8_t> m_deviceDescriptor;
    std::array<std::vector<uint8_t>, 4> m_strings;
};

orvo::platform::usb::SimBus& bus()
{
    static orvo::platform::usb::SimBus* s_bus = [] {
        auto owned = std::make_unique<orvo::platform::usb::SimBus>();
        auto* bus = owned.get();
        orvo::platform::usb::installBackend(std::move(owned));
        return bus;
    }();
    return *s_bus;
}

void readEverything(AudioClient::Device& device)
{
    const auto& info = device.getDeviceInfo();
    volatile size_t sink = info.manufacturer.size() + info.product.size() + info.serialNumber.size();
    (void)sink;
    device.getHWRevision(true);
    for (auto setting : {AudioClient::Device::eSettingCurrent, AudioClient::Device::eSettingStartup}) {
        device.beginReadBack();
        for (uint8_t channel : {3, 5, 7, 9}) {
            bool on = false;
            AudioClient::Device::eInputMode mode = AudioClient::Device::eInputModeLine;
            device.getDirectThru(setting, channel, on);
            device.getInputMode(setting, channel, mode);
            device.getHighImpendance(setting, channel, on);
        }
        device.endReadBack();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto id = bus().plug(std::make_shared<ScriptedInterface>(input));
    _CFRunLoopRunUntilIdle(kCFRunLoopDefaultMode);
    {
        AudioClient::Device device;
        if (device.connect([] {})) {
            readEverything(device);
            device.setInputMode(AudioClient::Device::eSettingCurrent, 3,
                                AudioClient::Device::eInputModePhono);
            device.setHighImpendance(AudioClient::Device::eSettingStartup, 9, true);
            device.writeSettingsToFlashMemory(0);
        }
        bus().unplug(id);
        _CFRunLoopRunUntilIdle(kCFRunLoopDefaultMode);
    }
    _CFRunLoopRunUntilIdle(kCFRunLoopDefaultMode);
    bus().clearTransferLog(); // the log of every transfer would grow with each input
    return 0;
}
