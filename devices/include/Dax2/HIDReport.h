#pragma once
// HIDReport: one HID report as a byte record: byte 0 is the report id, the bytes after it are the
// report's payload.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvo::Dax2 {

class HIDReport {
public:
    // Report id 0 without payload.
    HIDReport() : HIDReport(0, nullptr, 0) {}
    // The id, then a copy of `size` bytes of `data` (zeros when `data` is null).
    HIDReport(uint8_t id, const uint8_t* data, size_t size);

    uint8_t id() const { return m_bytes[0]; }
    // The payload: the bytes after the id.
    uint8_t* payload() { return m_bytes.data() + 1; }
    const uint8_t* payload() const { return m_bytes.data() + 1; }
    size_t payloadSize() const { return m_bytes.size() - 1; }
    // Resizes the payload to `size` bytes; new bytes take `fill`.
    void setSize(size_t size, uint8_t fill);

    // The whole record, id byte included.
    uint8_t* data() { return m_bytes.data(); }
    const uint8_t* data() const { return m_bytes.data(); }
    size_t size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes; // never empty
};

} // namespace Orvo::Dax2
