#pragma once
// Pictures for the compositing and drawing tests. A "position" picture is opaque and each pixel
// names its own place, 0xFF00yyxx, so one look at a destination pixel tells which source pixel
// landed there.
#include <Mirra/Picture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace picture_test {

inline uint32_t position(int x, int y)
{
    return 0xFF000000u | uint32_t(y) << 8 | uint32_t(x);
}

inline void makePositions(Orvo::Mirra::Picture& p, int w, int h)
{
    ASSERT_LE(w, 256);
    ASSERT_LE(h, 256);
    ASSERT_TRUE(p.setSize(w, h, false));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.getData()[y * w + x] = position(x, y);
}

inline void makeFilled(Orvo::Mirra::Picture& p, int w, int h, uint32_t colour)
{
    ASSERT_TRUE(p.setSize(w, h, false));
    std::fill(p.getData(), p.getData() + w * h, colour);
}

// Pixel (x, y) of the block, origin not applied.
inline uint32_t pixel(const Orvo::Mirra::Picture& p, int x, int y)
{
    return p.getData()[y * p.getWidth() + x];
}

inline std::string describe(uint32_t v)
{
    if ((v >> 24) != 0xFF)
        return "pixel " + std::to_string(v);
    return "source (" + std::to_string(v & 0xFF) + ", " + std::to_string((v >> 8) & 0xFF) + ")";
}

} // namespace picture_test
