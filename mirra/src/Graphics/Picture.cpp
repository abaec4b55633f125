/*
 * Manages a picture's pixel block, size, origin and clip, and records which regions of each
 * animation frame are fully transparent. Setting a size also resets the origin and the clip. The
 * clip is held relative to the origin, so moving the origin shifts it the opposite way, and
 * checkClipRect cuts a drawing rectangle by it and reports how much was lost at the left and top.
 */
#include <Mirra/Picture.h>

#include <algorithm>
#include <utility>

namespace Orvo::Mirra {

using Vosk::Point;
using Vosk::Rect;

Picture::~Picture() = default;

bool Picture::reallocData(int width, int height, bool force)
{
    // In 64 bits and capped, so that no size wraps to a block smaller than its pixels.
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide)
        return false;
    const uint64_t needed64 = uint64_t(width) * uint64_t(height) * 4u + m_uDataOffset;
    if (needed64 > UINT32_MAX)
        return false;
    const uint32_t needed = uint32_t(needed64);

    // Without force a larger block is kept, so shrinking a picture reuses its memory; with force
    // the block is replaced unless its size matches exactly.
    if (needed == m_uAllocatedSize || (!force && needed < m_uAllocatedSize)) {
        // A size without a block can remain when the allocation below threw. Zeroing it makes a
        // later call allocate again.
        if (!m_pMemory) {
            m_uAllocatedSize = 0;
            return false;
        }
    } else {
        const uint32_t size = needed != 0 ? needed : 16u;
        // The old block is freed first so that the two never exist together; its pixels are not
        // carried over.
        m_pMemory.reset();
        m_pMemory.reset(new uint8_t[size]);
        m_uAllocatedSize = size;
    }
    m_pData = reinterpret_cast<uint32_t*>(m_pMemory.get() + m_uDataOffset);
    return true;
}

bool Picture::setSize(int width, int height, bool force)
{
    if (!reallocData(width, height, force))
        return false;
    m_iWidth = width;
    m_iHeight = height;
    m_ptOrigin = Point();
    resetClipRect();
    return true;
}

int Picture::getAnimationWidth() const
{
    if (m_eOrientation == eOrientationVertical)
        return m_iWidth;
    // The division drops the remainder: 100 pixels with 3 frames give 33 each, and the last column
    // belongs to no frame.
    return int(unsigned(m_iWidth) / getAnimationCount());
}

int Picture::getAnimationHeight() const
{
    if (m_eOrientation != eOrientationVertical)
        return m_iHeight;
    return int(unsigned(m_iHeight) / getAnimationCount());
}

void Picture::setClipRect(const Rect& rect)
{
    // The picture's area as seen from the origin: origin (10, 5) in a 100 by 50 picture gives -10
    // to 90 and -5 to 45. Negative left and top edges are then raised to 0.
    Rect area{-m_ptOrigin.x, -m_ptOrigin.y, m_iWidth - m_ptOrigin.x, m_iHeight - m_ptOrigin.y};
    area.left = std::max(area.left, 0);
    area.top = std::max(area.top, 0);
    m_rectClip = area.intersected(rect);
    m_bClipping = true;
}

void Picture::resetClipRect()
{
    m_bClipping = false;
    m_rectClip = Rect{0, 0, m_iWidth, m_iHeight};
}

void Picture::setOrigin(const Point& origin)
{
    const Point old = m_ptOrigin;
    m_ptOrigin = origin;
    // Keeps the clip over the same pixels: moving the origin from x 0 to 10 turns a clip of 20 to
    // 50 into 10 to 40. The new origin must already be stored, as setClipRect limits by it.
    if (m_bClipping)
        setClipRect(m_rectClip.movedBy(old.x - origin.x, old.y - origin.y));
}

bool Picture::checkClipRect(Rect& rect, int* dx, int* dy) const
{
    // Reversed edges are put in order for the intersection and reversed again afterwards, so the
    // caller gets its orientation back.
    const bool swappedX = rect.left > rect.right;
    const bool swappedY = rect.top > rect.bottom;
    if (swappedX)
        std::swap(rect.left, rect.right);
    if (swappedY)
        std::swap(rect.top, rect.bottom);
    if (dx)
        *dx = 0;
    if (dy)
        *dy = 0;

    const Rect clipped = rect.intersected(m_rectClip);
    if (clipped.isEmpty()) {
        rect = Rect();
        return false;
    }
    // Zero or negative: a rectangle starting at 5 with a clip starting at 20 gives -15. Callers
    // subtract it to move their source position along.
    if (dx)
        *dx = std::min(0, rect.left - clipped.left);
    if (dy)
        *dy = std::min(0, rect.top - clipped.top);
    rect = clipped;
    if (swappedX)
        std::swap(rect.left, rect.right);
    if (swappedY)
        std::swap(rect.top, rect.bottom);
    return true;
}

void Picture::initEmptyAreaFlags()
{
    m_collEmptyAreaFlags.clear();
    if (!m_pData || m_iWidth <= 0 || m_iHeight <= 0 || !m_bAlphaChannel ||
        (!isVertResizable() && !isHorzResizable()))
        return;

    const int fw = getAnimationWidth();
    const int fh = getAnimationHeight();
    const int L = effectiveFixedLeft(), R = effectiveFixedRight();
    const int T = effectiveFixedTop(), B = effectiveFixedBottom();
    const int cw = fw - L - R;
    const int ch = fh - T - B;
    if (cw <= 0 || ch <= 0)
        return;

    // Region edges inside a frame, kept inside the frame so that odd borders never read outside.
    const auto inFrame = [](int v, int size) { return std::clamp(v, 0, size); };
    const int cols[4] = {0, inFrame(L, fw), inFrame(L + cw, fw), fw};
    const int rows[4] = {0, inFrame(T, fh), inFrame(fh - B, fh), fh};

    const unsigned n = getAnimationCount();
    m_collEmptyAreaFlags.assign(n, eAllAreasEmpty);
    for (unsigned k = 0; k < n; ++k) {
        const bool stacked = m_eOrientation == eOrientationVertical;
        const int fx = stacked ? 0 : int(k) * fw;
        const int fy = stacked ? int(k) * fh : 0;
        uint32_t mask = eAllAreasEmpty;
        for (int band = 0; band < 3; ++band) {
            for (int column = 0; column < 3; ++column) {
                // Bits run row by row over the nine regions, so the centre is bit 4 and the bottom
                // left bit 6.
                const uint32_t bit = 1u << (3 * band + column);
                // One pixel with non-zero alpha clears the bit and ends the region's scan. A
                // region without pixels keeps its bit and counts as empty.
                for (int y = rows[band]; y < rows[band + 1] && (mask & bit); ++y) {
                    const uint32_t* row = m_pData + size_t(fy + y) * size_t(m_iWidth) + fx;
                    for (int x = cols[column]; x < cols[column + 1]; ++x) {
                        if (row[x] >> 24) {
                            mask &= ~bit;
                            break;
                        }
                    }
                }
            }
        }
        m_collEmptyAreaFlags[k] = mask;
    }
}

} // namespace Orvo::Mirra
