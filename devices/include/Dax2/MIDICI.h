#pragma once
// MIDI-CI: what the MIDI module offers this program: the test data of the protocol negotiation.
#include <cstdint>
#include <vector>

namespace Orvo::Dax2::MIDI::CI {

// The negotiation's test pattern, the bytes 0x00 to 0x2F, after one leading zero byte (49 bytes).
extern const std::vector<uint8_t> sNewProtocolTestData;

} // namespace Orvo::Dax2::MIDI::CI
