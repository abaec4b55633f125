#include <Dax2/MIDICI.h>

namespace Orvo::Dax2::MIDI::CI {

namespace {

std::vector<uint8_t> makeNewProtocolTestData()
{
    std::vector<uint8_t> bytes{0x00};
    for (uint8_t value = 0x00; value <= 0x2F; ++value)
        bytes.push_back(value);
    return bytes;
}

} // namespace

const std::vector<uint8_t> sNewProtocolTestData = makeNewProtocolTestData();

} // namespace Orvo::Dax2::MIDI::CI
