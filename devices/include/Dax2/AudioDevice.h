#pragma once
// AudioDevice: one device object tied to a hot-plug watch. Once connected it watches the bus for
// the filter's device, connects the device object when the device arrives, disconnects it when it
// goes, and tells its owner through one status callback each time. One device at a time: a second
// matching device that arrives while one is connected is ignored until the connected one goes;
// then the earliest such device still present is connected (a callback for the disconnect, then
// one for the connect).
//
// A matching device that the system does not let this process open (USBDevice::isAccessRefused;
// on Linux, a device node without access rights for the user) is not connected: while one is
// present and none is connected, isAccessRefused() is true, so that the owner can tell the user
// why the device does not show. The access-refused callback runs for each such arrival.
//
// The status callback runs on the thread that called connect (the main thread): inside connect
// when the device is present already, later from that thread's run loop in the default mode. It
// runs after each change of isConnected() or isAccessRefused() that a hot-plug event causes, and
// never for disconnect or the destructor. Call everything on that thread.
#include <Dax2/USBDevice.h>
#include <Dax2/USBDeviceFactory.h>
#include <Dax2/USBDeviceFilter.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace Orvo::Dax2 {

class AudioDevice {
public:
    AudioDevice();
    // Stops watching, disconnects a connected device and deletes the device object.
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Copies the filter and makes its device object; true when one was made. Call once, before
    // connect.
    bool initWithDeviceFilter(const USBDeviceFilter& filter);

    // Stores the callback (replacing an earlier one) and starts watching; a device present now is
    // connected, and the callback has run, before this returns. Answers whether the device is
    // connected; false, with nothing stored or watched, without a device object.
    bool connect(std::function<void()> callback);
    // Stops watching and disconnects a connected device; no callback. A later connect starts over.
    void disconnect();

    // A device object exists and is connected.
    bool isConnected() const;
    // Not connected, and a matching device that the system refused this process is present.
    bool isAccessRefused() const;
    // Runs for each arrival of a matching device that the system refuses this process, with its
    // service and the watch's filter, before the status callback. Replaces an earlier one.
    void setAccessRefusedCallback(USBDeviceFactory::Callback callback);
    // What the device read at its last connect. Requires a device object.
    const USBDeviceInfo& getDeviceInfo() const;
    // The device object, or null before initWithDeviceFilter made one.
    USBDevice* getDevice() const { return m_pDevice; }

    // The watch's callbacks; the filter is not used.
    void onDeviceAdded(const USBDeviceOSHandle& handle, const USBDeviceFilter& filter);
    void onDeviceRemoved(const USBDeviceOSHandle& handle, const USBDeviceFilter& filter);

private:
    USBDevice* m_pDevice = nullptr; // owned
    USBDeviceFilter m_filter;
    USBDeviceFactory m_factory;
    std::function<void()> m_statusCallback;
    USBDeviceFactory::Callback m_accessRefusedCallback;
    std::vector<uint32_t> m_refusedServices; // present matching devices that were refused
    std::vector<uint32_t> m_waitingServices; // present matching devices that arrived while one was connected
};

} // namespace Orvo::Dax2
