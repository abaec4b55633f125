#include "AggLine.h"

#include <agg_conv_stroke.h>
#include <agg_path_storage.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_scanline_u.h>

#include <Mirra/Picture.h>

namespace Orvo::Vela {

using Vosk::Point;
using Vosk::Rect;

// The rasteriser only measures coverage: each covered pixel is blended with the picture's own
// straight-alpha over at the colour's alpha times the coverage, so a translucent line composes
// exactly like the rest of the picture's drawing (the library's blenders assume premultiplied
// pixels), and only pixels inside `area` are written.
void drawAggLine(Mirra::Picture& picture, const Rect& area, const Point& from, const Point& to,
                 unsigned colour, float width)
{
    const unsigned alpha = colour >> 24;
    if (area.isEmpty() || !alpha)
        return;
    const Point& o = picture.getOrigin();
    agg::path_storage path;
    path.move_to(double(o.x + from.x), double(o.y + from.y));
    path.line_to(double(o.x + to.x), double(o.y + to.y));
    agg::conv_stroke<agg::path_storage> stroke(path);
    stroke.width(double(width));
    stroke.line_cap(agg::butt_cap);
    stroke.line_join(agg::round_join);
    stroke.inner_join(agg::inner_round);
    stroke.inner_miter_limit(1.01);

    agg::rasterizer_scanline_aa<> rasterizer;
    rasterizer.clip_box(double(area.left + o.x), double(area.top + o.y), double(area.right + o.x),
                        double(area.bottom + o.y));
    rasterizer.add_path(stroke);
    if (!rasterizer.rewind_scanlines())
        return;
    agg::scanline_u8 scanline;
    scanline.reset(rasterizer.min_x(), rasterizer.max_x());
    const unsigned rgb = colour & 0xFFFFFFu;
    while (rasterizer.sweep_scanline(scanline)) {
        const int y = scanline.y() - o.y;
        if (y < area.top || y >= area.bottom)
            continue;
        unsigned spans = scanline.num_spans();
        for (auto span = scanline.begin(); spans--; ++span) {
            for (int i = 0; i < span->len; ++i) {
                const int x = span->x + i - o.x;
                if (x < area.left || x >= area.right)
                    continue;
                const unsigned a = (alpha * span->covers[i] + 127) / 255;
                if (a)
                    picture.setPixelUC(x, y, rgb | (a << 24));
            }
        }
    }
}

} // namespace Orvo::Vela
