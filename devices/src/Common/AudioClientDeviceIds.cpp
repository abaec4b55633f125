#include <AudioClient/DeviceIds.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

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
    const char* text = std::getenv("ORVO_VENDOR_ID");
    if (const std::optional<uint16_t> id = parseVendorId(text))
        return *id;
    // An empty value is as good as none; any other that is no id is said, once for each value.
    if (text && *text) {
        static std::mutex s_mutex;
        static std::set<std::string> s_said;
        std::lock_guard<std::mutex> lock(s_mutex);
        if (s_said.insert(text).second) {
            // The value is shown only when it is short printable text.
            const size_t length = std::strlen(text);
            const bool printable = length <= 32 && std::all_of(text, text + length,
                                                               [](char c) { return c >= 0x20 && c < 0x7F; });
            std::fprintf(stderr,
                         "Devices: ORVO_VENDOR_ID%s%s%s is no 16-bit vendor id other than 0; the built-in "
                         "0x%04x is used\n",
                         printable ? " \"" : "", printable ? text : "", printable ? "\"" : "",
                         builtInVendorId());
        }
    }
    return builtInVendorId();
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
