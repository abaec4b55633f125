#pragma once
// AudioClient::Device: the control panel's one object for its audio interface. It is the device
// connection object for the interface's filter (connect, disconnect, isConnected and getDeviceInfo
// come from there) and turns each setting of an input channel into a one-byte vendor request:
//
//   request  kind            wIndex                   wValue (write)     byte read
//   0xB3     read            2                        -                  hardware revision
//   0x01     read, write     setting << 8 | channel   0 off, 1 on        non-zero: on (Direct Thru)
//   0x02     read, write     setting << 8 | channel   the eInputMode     bit 0: the input mode
//   0x03     read, write     setting << 8 | channel   0 off, 1 on        non-zero: on (Multicore
//                                                                        Cable), revision 2 and later
//   0x10     write           0                        0                  - (store start-up settings)
//
// Channels are the interface's channel bytes: 3, 5, 7 and 9 for inputs A to D. Every method is
// synchronous, on the caller's thread (the main thread); the status callback runs as AudioDevice
// says. A request to an unplugged interface fails at once.
//
// Read-backs: the application reads the four channels' settings back on every poll. It brackets
// each read-back with beginReadBack() and endReadBack(). When the interface stays on the bus but
// no longer answers, the first request that times out (after the USB back-end's bound of one
// second) makes the rest of that read-back fail at once, as failed reads with their fall-back
// values (off, Line, revision 1); the next read-back tries once again. So a hung interface blocks
// the main thread for at most one time-out per read-back. Requests outside a read-back (the
// user's changes, storing to flash) always try.
//
// An interface that the system does not let this process open (on Linux: no udev rule gives the
// user its device node) is not connected: isAccessRefused() is true while it is plugged in, and
// the status callback runs when that changes, so the application can show why. For each such
// arrival one line goes to standard error, naming the interface, the vendor id that the udev rule
// must hold and the command that installs the rule for it.
#include <Dax2/AudioDevice.h>

#include <cstdint>
#include <string>

namespace Orvo::Dax2 {
class OrvoUCDevice;
}

namespace AudioClient {

// The records of the streaming queries; this interface offers none, so nothing fills them.
struct Settings {
    uint32_t uSampleRate = 0;
    uint32_t uBufferFrames = 0;
    uint32_t uInputChannels = 0;
    uint32_t uOutputChannels = 0;
};

struct StreamingParams {
    uint32_t uBufferCount = 0;
    uint32_t uBufferFrames = 0;
    uint32_t uInputStreams = 0;
    uint32_t uOutputStreams = 0;
};

struct Statistics {
    uint32_t uVersion = 0;
    uint32_t uStreamingState = 0; // 2: no streaming possible
};

class Device : public Orvo::Dax2::AudioDevice {
public:
    // Which set of settings a request addresses: the high byte of wIndex.
    enum eSetting : uint8_t {
        eSettingCurrent = 0, // the live settings
        eSettingStartup = 1, // the start-up settings kept in flash memory
    };
    // A channel's input mode as the interface stores it (bit 0 of its byte).
    enum eInputMode : uint8_t {
        eInputModeLine = 0,
        eInputModePhono = 1,
    };

    static constexpr uint8_t kHWRevisionUnknown = 255;

    // Sets the connection object up for the interface's filter (vendor-interface device, class
    // "IOUSBDevice", interfaceVendorId(), kInterfaceProductId). Nothing is connected yet.
    Device();

    // The line that tells the user how to get access to an interface of `vendorId`, without a
    // line end: it names the udev rule script the program carries (else the source checkout's),
    // or `script`, shell-quoted.
    static std::string accessRefusedMessage(uint16_t vendorId);
    static std::string accessRefusedMessage(uint16_t vendorId, const std::string& script);

    // False: the interface has no driver version; `version` is untouched.
    bool getDriverVersion(std::string& version) const;

    // The hardware revision. Without `force`, a known revision (not 255) comes from the cache.
    // Otherwise it is read (request 0xB3) into the cache: 0 when the device sent no byte, 1 when
    // the read failed.
    uint8_t getHWRevision(bool force);

    // Each getter answers whether its request succeeded; a failed read gives off or Line.
    bool getDirectThru(eSetting setting, uint8_t channel, bool& on);
    bool setDirectThru(eSetting setting, uint8_t channel, bool on);
    bool getInputMode(eSetting setting, uint8_t channel, eInputMode& mode);
    bool setInputMode(eSetting setting, uint8_t channel, eInputMode mode);
    // Only from hardware revision 2 on: an unknown revision is read first (as getHWRevision), a
    // known one is not read again; below 2 nothing is sent, `on` is false and the answer is false.
    bool getHighImpendance(eSetting setting, uint8_t channel, bool& on);
    bool setHighImpendance(eSetting setting, uint8_t channel, bool on);

    // Stores the start-up settings in flash memory (request 0x10); the argument is ignored.
    bool writeSettingsToFlashMemory(uint32_t setting);

    // Bracket one read-back of the channels' settings (see above). Without a device object they
    // do nothing.
    void beginReadBack();
    void endReadBack();

    // The interface streams nothing through this library: each answers false and fills nothing.
    bool queryAudioSettings(Settings& settings);
    bool queryAudioSettings();
    bool queryStreamingParams(StreamingParams& params);
    bool queryStreamingParams();
    bool getStatistics(Statistics& statistics);

private:
    Orvo::Dax2::OrvoUCDevice* vendorDevice() const;
    bool readRequest(uint8_t request, uint16_t index, uint8_t& value);
    bool writeRequest(uint8_t request, uint16_t index, uint8_t value);
    uint8_t readHWRevision();
    // Reads an unknown revision; true when Multicore Cable requests may be sent.
    bool hasHighImpedance();

    // Presets of the streaming queries; nothing in this library reads or changes them.
    const Settings m_presetSettings{48000, 192, 0, 0};
    const StreamingParams m_presetStreamingParams{5, 192, 1, 1};
    uint8_t m_uHWRevision = kHWRevisionUnknown;
};

} // namespace AudioClient
