// Clearing, line runs, fills, outlines, inversion and plain stores.
#include <Mirra/Picture.h>

#include <ipp.h>

#include <algorithm>
#include <cstddef>
#include <cwchar>

namespace Orvo::Mirra {

using Vosk::Rect;

namespace {

constexpr int kPiece = 64; // translucent runs go to the over routine in pieces of this many pixels

// Stores `colour` in n consecutive pixels. The C library's wide fill is vectorised at run time,
// where a plain loop of unknown length stays scalar at this build's optimisation level.
static_assert(sizeof(wchar_t) == sizeof(uint32_t), "pixels are filled as wide characters");
void storeRun(uint32_t* first, size_t n, uint32_t colour)
{
    std::wmemset(reinterpret_cast<wchar_t*>(first), static_cast<wchar_t>(colour), n);
}

uint32_t legacyMix(uint32_t colour, uint32_t d)
{
    const uint32_t a = colour >> 24;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t C = (colour >> shift) & 0xFF, D = (d >> shift) & 0xFF;
        out |= ((C * a + D * (256 - a)) / 256) << shift;
    }
    return out;
}

// The colour rule over n pixels from `first`, `step` pixels apart (1 for a row, the picture's
// width for a column).
void colourRun(uint32_t* first, int n, ptrdiff_t step, uint32_t colour, bool legacy)
{
    if (n <= 0)
        return;
    const uint32_t a = colour >> 24;
    if (a == 255) {
        if (step == 1) {
            storeRun(first, size_t(n), colour);
            return;
        }
        for (int i = 0; i < n; ++i)
            first[i * step] = colour;
        return;
    }
    if (a == 0)
        return;
    if (legacy) {
        for (int i = 0; i < n; ++i)
            first[i * step] = legacyMix(colour, first[i * step]);
        return;
    }
    uint32_t run[kPiece];
    std::fill(run, run + std::min(n, kPiece), colour);
    const auto* src = reinterpret_cast<const Ipp8u*>(run);
    for (int at = 0; at < n; at += kPiece) {
        const int m = std::min(kPiece, n - at);
        auto* dst = reinterpret_cast<Ipp8u*>(first + at * step);
        if (step == 1)
            ippiAlphaComp_8u_AC4IR(src, m * 4, dst, m * 4, {m, 1}, ippAlphaOver);
        else
            ippiAlphaComp_8u_AC4IR(src, 4, dst, int(step * 4), {1, m}, ippAlphaOver);
    }
}

// The clipped form of an operation on a rectangle: nothing for an empty one, else `draw` with the
// rectangle cut by the clip while clipping is on (nothing when that leaves none), or as it stands.
template <class Draw> void clipped(const Picture& picture, Rect r, Draw draw)
{
    if (r.isEmpty())
        return;
    if (picture.isClipping()) {
        r = r.intersected(picture.getClipRect());
        if (r.isEmpty())
            return;
    }
    draw(r);
}

} // namespace

void PictureSCALAR::fillAreaTransparent(uint32_t* first, uint32_t colour, int w, int h, int stride,
                                        bool legacy)
{
    for (int y = 0; y < h; ++y)
        colourRun(first + ptrdiff_t(y) * stride, w, 1, colour, legacy);
}

void Picture::clear(uint32_t colour)
{
    if (m_pData)
        storeRun(m_pData, size_t(m_iWidth) * size_t(m_iHeight), colour);
}

void Picture::drawLineHUC(int x, int y, int length, uint32_t colour)
{
    colourRun(pixelAt(x, y), length, 1, colour, m_bLegacyAlphaCompositing);
}

void Picture::drawLineVUC(int x, int y, int length, uint32_t colour)
{
    colourRun(pixelAt(x, y), length, m_iWidth, colour, m_bLegacyAlphaCompositing);
}

void Picture::drawLineH(int x, int y, int length, uint32_t colour)
{
    if (length > 0)
        clipped(*this, Rect{x, y, x + length, y + 1},
                [&](Rect r) { drawLineHUC(r.left, r.top, r.width(), colour); });
}

void Picture::drawLineV(int x, int y, int length, uint32_t colour)
{
    if (length > 0)
        clipped(*this, Rect{x, y, x + 1, y + length},
                [&](Rect r) { drawLineVUC(r.left, r.top, r.height(), colour); });
}

void Picture::fillAreaUC(int x, int y, int w, int h, uint32_t colour)
{
    if (w <= 0 || h <= 0)
        return;
    uint32_t* first = pixelAt(x, y);
    if (w == m_iWidth || h < 2) {
        colourRun(first, w * h, 1, colour, m_bLegacyAlphaCompositing);
        return;
    }
    const uint32_t a = colour >> 24;
    if (a == 255) {
        for (int row = 0; row < h; ++row)
            storeRun(first + ptrdiff_t(row) * m_iWidth, size_t(w), colour);
    } else if (a != 0) {
        PictureSCALAR::fillAreaTransparent(first, colour, w, h, m_iWidth, m_bLegacyAlphaCompositing);
    }
}

void Picture::fillArea(int x, int y, int w, int h, uint32_t colour)
{
    if (w > 0 && h > 0)
        clipped(*this, Rect{x, y, x + w, y + h},
                [&](Rect r) { fillAreaUC(r.left, r.top, r.width(), r.height(), colour); });
}

void Picture::invertArea(int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    clipped(*this, Rect{x, y, x + w, y + h}, [&](Rect r) {
        for (int row = r.top; row < r.bottom; ++row) {
            uint32_t* p = pixelAt(r.left, row);
            for (int i = 0; i < r.width(); ++i)
                p[i] ^= 0x00FFFFFFu;
        }
    });
}

void Picture::setAreaColor(const Rect& rect, uint32_t colour)
{
    if (rect.isEmpty())
        return;
    for (int row = rect.top; row < rect.bottom; ++row)
        storeRun(pixelAt(rect.left, row), size_t(rect.width()), colour);
}

void Picture::drawRectangle(int x, int y, int w, int h, uint32_t colour)
{
    if (w <= 0 || h <= 0)
        return;
    const Rect whole{x, y, x + w, y + h};
    if (!m_bClipping || m_rectClip.contains(whole)) {
        drawLineHUC(x, y, w, colour);
        if (h >= 2)
            drawLineHUC(x, y + h - 1, w, colour);
        if (h > 2) {
            drawLineVUC(x, y + 1, h - 2, colour);
            if (w >= 2) // a one-pixel-wide outline has one column
                drawLineVUC(x + w - 1, y + 1, h - 2, colour);
        }
        return;
    }
    const Rect c = whole.intersected(m_rectClip);
    if (c.isEmpty())
        return;
    const bool top = c.top == y;
    if (top)
        drawLineHUC(c.left, y, c.width(), colour);
    if (c.bottom - y < 2)
        return;
    const bool bottom = c.bottom == y + h;
    if (bottom)
        drawLineHUC(c.left, c.bottom - 1, c.width(), colour);
    const int length = c.height() - int(top) - int(bottom);
    if (length <= 0)
        return;
    const int start = top ? c.top + 1 : c.top;
    if (c.left == x)
        drawLineVUC(x, start, length, colour);
    if (c.right == x + w && (w >= 2 || c.left != x))
        drawLineVUC(x + w - 1, start, length, colour);
}

} // namespace Orvo::Mirra
