#pragma once
// The Kessa's vendor requests in the simulated bus log's notation (BusFixture::setupTexts):
// R(b, idx) reads one byte, W(b, v, idx) writes one value; idx is page << 8 | channel.
#include <cstdio>
#include <string>
#include <vector>

namespace cp_test {

using Texts = std::vector<std::string>;

inline std::string R(unsigned request, unsigned index)
{
    char text[32];
    std::snprintf(text, sizeof text, "C0 %02X 00 00 %02X %02X 01 00", request, index & 0xFF, index >> 8);
    return text;
}
inline std::string W(unsigned request, unsigned value, unsigned index)
{
    char text[32];
    std::snprintf(text, sizeof text, "40 %02X %02X 00 %02X %02X 00 00", request, value, index & 0xFF,
                  index >> 8);
    return text;
}
inline Texts& operator+=(Texts& a, const Texts& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// The reads of one channel.
inline Texts channelReads(unsigned page, unsigned channel, unsigned revision)
{
    const unsigned index = page << 8 | channel;
    Texts reads{R(0x01, index), R(0x02, index), R(0xB3, 0x0002)};
    if (revision >= 2)
        reads.push_back(R(0x03, index));
    return reads;
}
// The read-back of a page; `modeWrites` holds, per channel, the writes that follow its reads.
inline Texts readBack(unsigned page, unsigned revision, const std::vector<Texts>& modeWrites = {})
{
    Texts all;
    for (unsigned i = 0; i < 4; ++i) {
        all += channelReads(page, 3 + 2 * i, revision);
        if (i < modeWrites.size())
            all += modeWrites[i];
    }
    return all;
}
// One write of Line per channel: the first read-back after a connection, the switches at 0.
inline std::vector<Texts> lineWrites(unsigned page)
{
    std::vector<Texts> writes;
    for (unsigned i = 0; i < 4; ++i)
        writes.push_back({W(0x02, 0, page << 8 | (3 + 2 * i))});
    return writes;
}
// The writes (host-to-device requests) among `all`.
inline Texts writesOf(const Texts& all)
{
    Texts writes;
    for (const std::string& t : all)
        if (t.compare(0, 2, "40") == 0)
            writes.push_back(t);
    return writes;
}

} // namespace cp_test
