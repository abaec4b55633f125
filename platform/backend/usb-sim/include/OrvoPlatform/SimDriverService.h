#pragma once
// A scripted service of a vendor kernel driver on the simulated bus (SimBus.h): a registry service
// of the configured classes and properties whose user clients (IOServiceOpen, IOConnectCallMethod,
// IOConnectMapMemory) are served by methods and memory the test sets up. No such driver exists on
// Linux; this model stands in for it.
//
// Thread-safe. Methods are called on the thread that calls IOKit (the main thread) with no lock of
// the bus or the service held, so a method may read and change the service; it must not call the bus.
#include <OrvoPlatform/UsbBackend.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvo::platform::usb {

struct SimDriverConfig {
    // The service's class first, then the classes it also matches as; at least one.
    std::vector<std::string> classNames;
    std::vector<RegistryProperty> properties;
};

class SimDriverService {
public:
    // Answers one call; the reply must fit the call's capacities (else the caller sees
    // kIOReturnNoSpace).
    using Method = std::function<IOReturn(const UserClientCall& call, UserClientReply& reply)>;

    explicit SimDriverService(SimDriverConfig config);

    const SimDriverConfig& config() const { return m_config; }

    // The method of a selector; a selector without one answers kIOReturnUnsupported.
    void setMethod(uint32_t selector, Method method);
    // Makes (or replaces) the memory of `memoryType`, `size` zero bytes, that clients can map.
    void setMemory(uint32_t memoryType, size_t size);
    // The memory of the type (null when none), as clients see it through their mappings.
    std::shared_ptr<std::vector<uint8_t>> memory(uint32_t memoryType) const;

    // The selectors called, oldest first; and how many user clients are open.
    std::vector<uint32_t> calls() const;
    int openClients() const;

    // The bus's side.
    void opened();
    void closed();
    IOReturn call(const UserClientCall& call, UserClientReply& reply);

private:
    const SimDriverConfig m_config;
    mutable std::mutex m_mutex;
    std::map<uint32_t, Method> m_methods;
    std::map<uint32_t, std::shared_ptr<std::vector<uint8_t>>> m_memory;
    std::vector<uint32_t> m_calls;
    int m_openClients = 0;
};

} // namespace orvo::platform::usb
