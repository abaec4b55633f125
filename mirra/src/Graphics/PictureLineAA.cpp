// Anti-aliased lines: an integer form of Wu's algorithm whose fixed-point unit is the line's major
// length scaled by the colour's alpha, so the coverage comes out already weighted by the alpha.
//
// The positions are computed in single precision and truncated toward zero, and the results at
// pixel edges depend on exactly that: this file is built without floating-point contraction
// (-ffp-contract=off), so that no multiply-add is fused and every build truncates the same value.
#include <Mirra/Picture.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Orvo::Mirra {

using Vosk::Point;
using Vosk::Rect;

namespace {

int64_t truncate(float v)
{
    return int64_t(v);
}

} // namespace

void Picture::drawLineAA(float x1, float y1, float x2, float y2, uint32_t colour)
{
    if (m_bClipping) {
        const int64_t bx = truncate(std::min(x1, x2)), by = truncate(std::min(y1, y2));
        const int64_t bw = truncate(std::fabs(x1 - x2)) + 1, bh = truncate(std::fabs(y1 - y2)) + 1;
        const Rect& c = m_rectClip;
        if (c.isEmpty() || bx >= c.right || bx + bw <= c.left || by >= c.bottom || by + bh <= c.top)
            return;
    }
    const Rect bounds =
        m_bClipping ? m_rectClip
                    : Rect{-m_ptOrigin.x, -m_ptOrigin.y, m_iWidth - m_ptOrigin.x, m_iHeight - m_ptOrigin.y};

    const int64_t A = colour >> 24;
    const float fA = float(A);
    const int64_t DX = truncate((x2 - x1) * fA);
    const int64_t DY = truncate((y2 - y1) * fA);
    const bool yMajor = std::llabs(DX) < std::llabs(DY);
    float ps = yMajor ? y1 : x1, qs = yMajor ? x1 : y1;
    float pe = yMajor ? y2 : x2, qe = yMajor ? x2 : y2;
    int64_t D = yMajor ? DY : DX, N = yMajor ? DX : DY;
    if (pe < ps) {
        std::swap(ps, pe);
        std::swap(qs, qe);
        D = -D;
        N = -N;
    }
    if (D <= 0)
        return;

    const auto r = [D](int64_t e) { return ((e % D) + D) % D; };
    const uint32_t rgb = colour & 0x00FFFFFFu;
    const auto plot = [&](int64_t i, int64_t j, int64_t alpha) {
        const int64_t x = yMajor ? j : i, y = yMajor ? i : j;
        if (x >= bounds.left && x < bounds.right && y >= bounds.top && y < bounds.bottom)
            setPixelUC(int(x), int(y), rgb | uint32_t(alpha) << 24);
    };
    const float fD = float(D), fN = float(N);
    // The two pixels across the line at major position i for the minor position e, with the
    // coverage scaled by `part` / D (the share of the end pixel the line covers).
    const auto pair = [&](int64_t i, int64_t e, int64_t part) {
        plot(i, e / D, part * ((D - r(e)) * A / D) / D);
        plot(i, e / D + 1, part * (r(e) * A / D) / D);
    };

    const int64_t i0 = truncate(ps + 0.5f);
    const int64_t E0 = truncate((float(i0) - ps) * fN + qs * fD);
    const int64_t g0 = r(truncate((ps + 0.5f) * fD));
    pair(i0, E0, D - g0);

    const int64_t i1 = truncate(pe + 0.5f);
    const int64_t E1 = truncate((float(i1) - pe) * fN + qe * fD);
    const int64_t g1 = r(truncate((pe + 0.5f) * fD));
    pair(i1, E1, g1);

    int64_t E = E0 + N;
    for (int64_t i = i0 + 1; i < i1; ++i, E += N) {
        plot(i, E / D, (D - r(E)) * A / D);
        plot(i, E / D + 1, r(E) * A / D);
    }
}

} // namespace Orvo::Mirra
