#include <Dax2/HIDReport.h>

#include <algorithm>

namespace Orvo::Dax2 {

HIDReport::HIDReport(uint8_t id, const uint8_t* data, size_t size) : m_bytes(size + 1, 0)
{
    m_bytes[0] = id;
    if (data)
        std::copy(data, data + size, m_bytes.begin() + 1);
}

void HIDReport::setSize(size_t size, uint8_t fill)
{
    m_bytes.resize(size + 1, fill);
}

} // namespace Orvo::Dax2
