#include <AudioClient/DeviceIds.h>

#include <cstdlib>

#ifndef ORVO_VENDOR_ID
#error "ORVO_VENDOR_ID must be defined by the build (devices/CMakeLists.txt)"
#endif

namespace AudioClient {

static_assert(ORVO_VENDOR_ID > 0 && ORVO_VENDOR_ID <= 0xFFFF,
              "ORVO_VENDOR_ID must be a 16-bit id other than 0");

namespace {

int digitValue(char c, unsigned base)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

uint16_t builtInVendorId()
{
    return static_cast<uint16_t>(ORVO_VENDOR_ID);
}

uint16_t interfaceVendorId()
{
    return parseVendorId(std::getenv("ORVO_VENDOR_ID")).value_or(builtInVendorId());
}

std::optional<uint16_t> parseVendorId(const char* text)
{
    if (!text || !*text)
        return std::nullopt;
    unsigned base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
        if (!*text)
            return std::nullopt;
    }
    uint32_t value = 0;
    for (; *text; ++text) {
        const int digit = digitValue(*text, base);
        if (digit < 0)
            return std::nullopt;
        value = value * base + static_cast<uint32_t>(digit);
        if (value > 0xFFFF)
            return std::nullopt;
    }
    if (value == 0)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

} // namespace AudioClient
