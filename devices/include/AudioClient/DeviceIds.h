#pragma once
// The USB ids by which the control panel finds its audio interface.
//
// The vendor id is a build setting (the CMake cache variable ORVO_VENDOR_ID, whose default is a
// placeholder that no maker holds). The environment variable ORVO_VENDOR_ID overrides it at run
// time with a hex ("0x1234") or decimal number; an invalid or zero value is ignored.
#include <cstdint>
#include <optional>

namespace AudioClient {

// The interface's product id.
constexpr uint16_t kInterfaceProductId = 0x1021;

// The vendor id the library was built with.
uint16_t builtInVendorId();
// The vendor id in force: ORVO_VENDOR_ID from the environment when it holds a valid one, else the
// built-in id. Read anew at each call.
uint16_t interfaceVendorId();
// A vendor id from text: a hex number after "0x" or "0X", or a decimal number, with nothing before
// or after; nothing for null, other text, 0 or a value above 0xFFFF.
std::optional<uint16_t> parseVendorId(const char* text);

} // namespace AudioClient
