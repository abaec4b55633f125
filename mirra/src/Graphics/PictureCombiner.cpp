/*
 * Draws one picture into another at its own size, tiled over an area, or resized as nine regions,
 * with the pixel rule supplied by the functor type. Plain draws end in combine, which cuts the
 * rectangle to the source and the clip and passes the rest to the functor's combineArea. Tiled
 * draws cut the tile to the source, find where in the tile the clipped area starts and combine row
 * by row. The resized draw uses both paths under a temporary clip: plain for corners, tiled for
 * sides and centre.
 */
#include <Mirra/PictureCombiner.h>

#include "Graphics/ClipScope.h"
#include "Graphics/RowCombine.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace Orvo::Mirra {

using namespace PictureCombinerFunctors;
using DETAIL::ClipScope;
using Vosk::Point;
using Vosk::Rect;

namespace {

// The source picture's pixels in its own origin coordinates.
Rect areaOf(const Picture& source)
{
    const Point o = source.getOrigin();
    return Rect{-o.x, -o.y, source.getWidth() - o.x, source.getHeight() - o.y};
}

// out[i] = tile[(phase + i) mod period] for i < n: one period, then doubling copies of it.
void fillPeriodic(uint32_t* out, int n, const uint32_t* tile, int period, int phase)
{
    // With period 4, phase 3 and n 10, the head is 1 pixel and the wrap 3, which completes one
    // period; copies of 4 and then 2 pixels finish the run. A copy is never longer than what is
    // already written, so its two ranges don't overlap.
    const int head = std::min(n, period - phase);
    std::memcpy(out, tile + phase, size_t(head) * 4);
    const int wrap = std::min(n - head, phase);
    std::memcpy(out + head, tile, size_t(wrap) * 4);
    for (int done = head + wrap; done < n;) {
        const int more = std::min(done, n - done);
        std::memcpy(out + done, out, size_t(more) * 4);
        done += more;
    }
}

int positiveModulo(int v, int m)
{
    // The remainder takes the sign of v in C++: -3 % 8 is -3, which becomes 5 here.
    const int r = v % m;
    return r < 0 ? r + m : r;
}

} // namespace

template <class F>
void PictureCombiner<F>::combine(int x, int y, int w, int h, const Picture& source, int sx, int sy)
{
    // The source rectangle is kept inside the source; what it loses moves the destination along.
    const Rect from = areaOf(source);
    // For example, sx -5 with x 10 and w 20, in a source starting at 0, becomes sx 0, x 15 and w
    // 15.
    if (sx < from.left) {
        x += from.left - sx;
        w -= from.left - sx;
        sx = from.left;
    }
    if (sy < from.top) {
        y += from.top - sy;
        h -= from.top - sy;
        sy = from.top;
    }
    w = std::min(w, from.right - sx);
    h = std::min(h, from.bottom - sy);
    if (w <= 0 || h <= 0)
        return;

    Rect area{x, y, x + w, y + h};
    if (m_destination.isClipping()) {
        int dx = 0, dy = 0;
        if (!m_destination.checkClipRect(area, &dx, &dy))
            return;
        // The offsets are zero or negative, so 3 pixels cut from the left give dx -3 and move the
        // source start 3 to the right.
        sx -= dx;
        sy -= dy;
    }
    m_functor.combineArea(m_destination, area, source, Point{sx, sy});
}

template <class F>
void PictureCombiner<F>::combineApplySourceAnimations(int x, int y, const Picture& source, unsigned frame,
                                                      const Rect* sourceRect)
{
    int sx = 0, sy = 0, w = source.getWidth(), h = source.getHeight();
    if (sourceRect) {
        sx = sourceRect->left;
        sy = sourceRect->top;
        w = sourceRect->width();
        h = sourceRect->height();
    }
    const unsigned n = source.m_uNumAnimations;
    // A given sourceRect is relative to the first frame and is shifted to the chosen one. Frames
    // past the last are drawn as the last: with 3 stacked frames in 96 rows, frame 5 starts at row
    // 64.
    if (n > 1) {
        const unsigned f = std::min(frame, n - 1);
        if (source.m_eOrientation == PictureProperties::eOrientationVertical)
            sy += int(f * (unsigned(source.getHeight()) / n));
        else
            sx += int(f * (unsigned(source.getWidth()) / n));
        // Without a rectangle one whole frame is drawn; a given one keeps its own size and is not
        // cut to the frame.
        if (!sourceRect) {
            w = source.getAnimationWidth();
            h = source.getAnimationHeight();
        }
        if (sx >= source.getWidth() || sy >= source.getHeight())
            return;
    }
    combine(x, y, w, h, source, sx, sy);
}

template <class F>
void PictureCombiner<F>::combineAndRepeatSource(int x, int y, int w, int h, const Picture& source, int sx,
                                                int sy, int sw, int sh)
{
    if (w <= 0 || h <= 0)
        return;
    // The pattern repeats with the size left after this cut, not with the size asked for.
    const Rect tile = Rect{sx, sy, sx + sw, sy + sh}.intersected(areaOf(source));
    if (tile.isEmpty())
        return;
    sx = tile.left;
    sy = tile.top;
    sw = tile.width();
    sh = tile.height();

    if (!m_destination.isClipping()) {
        combineAndRepeatSourceUnclipped(x, y, w, h, source, sx, sy, sw, sh, sx, sy);
        return;
    }
    Rect area{x, y, x + w, y + h};
    int dx = 0, dy = 0;
    if (!m_destination.checkClipRect(area, &dx, &dy))
        return;
    // Keeps the pattern anchored to the unclipped corner: with 13 pixels cut from the left and a
    // tile 5 wide, drawing starts at tile column 3.
    combineAndRepeatSourceUnclipped(area.left, area.top, area.width(), area.height(), source, sx, sy, sw, sh,
                                    sx + positiveModulo(-dx, sw), sy + positiveModulo(-dy, sh));
}

template <class F>
void PictureCombiner<F>::combineAndRepeatSourceUnclipped(int x, int y, int w, int h, const Picture& source,
                                                         int sx, int sy, int sw, int sh, int px, int py)
{
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0)
        return;
    // The row operation is chosen once for the whole area. No clipping happens from here on, so
    // the caller must pass an area that lies inside the destination.
    const RowCombine row = RowCombine::of(m_functor, m_destination, source);
    const int phaseX = positiveModulo(px - sx, sw);
    const int phaseY = positiveModulo(py - sy, sh);

    // Each destination row is the tiled source row; pixels combine independently, so one call per
    // row gives the pixels of one call per tile.
    static thread_local std::vector<uint32_t> scratch;
    // No source row has this number, so the first row that needs the scratch buffer fills it. The
    // buffer itself outlives the call, one for each thread.
    int scratchRow = INT_MIN;
    for (int j = 0; j < h; ++j) {
        const int sourceRow = sy + (phaseY + j) % sh;
        const uint32_t* tileRow = source.pixelAt(sx, sourceRow);
        uint32_t* out = m_destination.pixelAt(x, y + j);
        // The row ends before the tile does, so it can be read straight from the source without
        // wrapping.
        if (w <= sw - phaseX) {
            row(out, tileRow + phaseX, w);
        } else if (row.kind() == RowCombine::eCopy) {
            // A plain copy can be tiled in the destination itself, as old pixels there don't
            // matter. Other kinds need them, so their tiled row is built in the scratch buffer
            // first.
            fillPeriodic(out, w, tileRow, sw, phaseX);
        } else {
            // Consecutive rows share a source row when the tile is one row high; the buffer is
            // then filled just once.
            if (sourceRow != scratchRow) {
                scratch.resize(size_t(w));
                fillPeriodic(scratch.data(), w, tileRow, sw, phaseX);
                scratchRow = sourceRow;
            }
            row(out, scratch.data(), w);
        }
    }
}

template <class F>
void PictureCombiner<F>::combineStretchedApplySourceAnimation(const Rect& destination, const Picture& source,
                                                              unsigned frame, const Rect* clip)
{
    const int fw = source.getAnimationWidth();
    const int fh = source.getAnimationHeight();
    const bool resizable = source.isVertResizable() || source.isHorzResizable();
    if (!resizable || (destination.width() == fw && destination.height() == fh)) {
        // Drawn at its own size: one plain combine of the frame.
        if (!clip) {
            combineApplySourceAnimations(destination.left, destination.top, source, frame, nullptr);
            return;
        }
        ClipScope scope(m_destination, *clip);
        combineApplySourceAnimations(destination.left, destination.top, source, frame, nullptr);
        return;
    }

    const unsigned n = source.getAnimationCount();
    // Frames past the last are limited to it, as in combineApplySourceAnimations.
    const unsigned f = std::min(frame, n - 1);
    int fx = 0, fy = 0;
    if (n > 1) {
        if (source.m_eOrientation == PictureProperties::eOrientationVertical)
            fy = int(f * (unsigned(source.getHeight()) / n));
        else
            fx = int(f * (unsigned(source.getWidth()) / n));
    }
    const int L = source.effectiveFixedLeft(), R = source.effectiveFixedRight();
    const int T = source.effectiveFixedTop(), B = source.effectiveFixedBottom();
    const int cw = fw - L - R, ch = fh - T - B;
    // Borders that use up the frame leave no centre to tile, and nothing is drawn.
    if (cw <= 0 || ch <= 0)
        return;
    const auto& masks = source.getEmptyAreaFlags();
    const unsigned maskIndex = n > 1 ? f : frame;
    // A frame without recorded flags gets mask 0, so all nine regions are drawn.
    const uint32_t empty = maskIndex < masks.size() ? masks[maskIndex] : 0;
    const auto shown = [empty](int region) { return (empty & (1u << region)) == 0; };

    // Without a given clip the destination serves as one. Borders can be wider than it: with R 10
    // and a width of 8, the right border starts 2 pixels left of the destination.
    ClipScope scope(m_destination, clip ? *clip : destination);
    const int X0 = destination.left, Y0 = destination.top;
    // For a destination from 0 to 100 with L 8 and R 12, the centre column runs from 8 to 88.
    const int XR = destination.right - R, YB = destination.bottom - B;
    const int XC = X0 + L; // the centre column starts here (at X0 without a left border)

    // Bands of source rows: top (T rows), middle (ch), bottom (B); columns likewise.
    const int midRow = fy + T, bottomRow = fy + T + ch;
    const int midCol = fx + L, rightCol = fx + L + cw;
    // A band of `rows` source rows from `sourceRow`, `height` high at y; its regions are bits
    // `first` (left), first + 1 (centre), first + 2 (right). Corners of the top and bottom bands
    // keep their size, the middle band's sides are tiled down the band.
    const auto band = [&](int y, int height, int sourceRow, int rows, int first, bool tiledSides) {
        const auto side = [&](int x, int width, int sourceCol) {
            if (tiledSides)
                combineAndRepeatSource(x, y, width, height, source, sourceCol, sourceRow, width, rows);
            else
                combine(x, y, width, height, source, sourceCol, sourceRow);
        };
        if (L != 0 && shown(first))
            side(X0, L, fx);
        // When the borders meet or overlap, XR - XC is zero or negative and the call returns
        // without drawing.
        if (shown(first + 1))
            combineAndRepeatSource(XC, y, XR - XC, height, source, midCol, sourceRow, cw, rows);
        if (R != 0 && shown(first + 2))
            side(XR, R, rightCol);
    };
    if (T != 0)
        band(Y0, T, fy, T, 0, false);
    const int y = T != 0 ? Y0 + T : Y0;
    // With height 100, T 10 and B 20 this band starts at 10 and is 70 high. A height of zero or
    // less draws nothing.
    band(y, YB - y, midRow, ch, 3, true);
    if (B != 0)
        band(YB, B, bottomRow, B, 6, false);
}

// The member templates are defined in this source file, so a further functor needs its own line
// here before other files can link to it.
template class PictureCombiner<CopySource>;
template class PictureCombiner<BlendUsingAlpha>;
template class PictureCombiner<DyeUsingAlphaMask>;

} // namespace Orvo::Mirra
