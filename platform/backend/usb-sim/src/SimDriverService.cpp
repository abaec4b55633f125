#include <OrvoPlatform/SimDriverService.h>

namespace orvo::platform::usb {

SimDriverService::SimDriverService(SimDriverConfig config) : m_config(std::move(config)) {}

void SimDriverService::setMethod(uint32_t selector, Method method)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_methods[selector] = std::move(method);
}

void SimDriverService::setMemory(uint32_t memoryType, size_t size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_memory[memoryType] = std::make_shared<std::vector<uint8_t>>(size, 0);
}

std::shared_ptr<std::vector<uint8_t>> SimDriverService::memory(uint32_t memoryType) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_memory.find(memoryType);
    return found == m_memory.end() ? nullptr : found->second;
}

std::vector<uint32_t> SimDriverService::calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

int SimDriverService::openClients() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_openClients;
}

void SimDriverService::opened()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_openClients;
}

void SimDriverService::closed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_openClients;
}

IOReturn SimDriverService::call(const UserClientCall& call, UserClientReply& reply)
{
    Method method;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call.selector);
        auto found = m_methods.find(call.selector);
        if (found == m_methods.end())
            return kIOReturnUnsupported;
        method = found->second; // a copy: the method may replace itself
    }
    return method(call, reply);
}

} // namespace orvo::platform::usb
