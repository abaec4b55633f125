#pragma once
// A pane whose widgets are styled from a style sheet of the test's own, with a synthetic font for
// every font request and pictures of known pixels, painted into an off-screen canvas at scale 1.
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <Mirra/Picture.h>
#include <Vela/BackgroundDrawingCanvas.h>
#include <Vela/Bar.h>
#include <Vela/Pane.h>
#include <Vela/StyleSheetManager.h>

#include "PaintTestSupport.h"
#include "WidgetTestSupport.h"

namespace VelaTest {

// A picture of `frames` frames of w x h stacked top to bottom, frame k filled with colours[k].
inline std::shared_ptr<Orvo::Mirra::Picture> framesPicture(int w, int h, const std::vector<unsigned>& colours)
{
    auto p = std::make_shared<Orvo::Mirra::Picture>();
    p->setSize(w, h * static_cast<int>(colours.size()), true);
    p->setAlphaChannel(true);
    for (std::size_t k = 0; k < colours.size(); ++k)
        std::fill(p->getData() + k * static_cast<std::size_t>(w * h),
                  p->getData() + (k + 1) * static_cast<std::size_t>(w * h), colours[k]);
    return p;
}

// Glyph 'A' is a 5 x 8 block with advance 6 standing on the baseline, 'W' a 9 x 8 block with
// advance 10; lines are 14 high with the baseline 11 below a line's top. Each fixture names its
// own font so that no other test's glyphs reach it.
struct StyledPane {
    explicit StyledPane(const std::string& fontName, Point size = Point{200, 100}) : font(fontName)
    {
        font.with('A', mirra_test::glyph(6 * 64, 5, 8, 8, 0))
            .with('W', mirra_test::glyph(10 * 64, 9, 8, 8, 0));
        font.metrics(14, 11);
        source.font = &font.font;
        pane.setSize(size);
        root = std::make_shared<Orvo::Vela::Bar>();
        root->style(Orvo::Vela::kAlignTop, "Root"); // before the pane sizes it
        pane.setRoot(root, "root");
    }

    // Loads the text as the default sheet (under a new name each time: the manager keeps a sheet
    // it already holds) and marks the tree for a style re-read.
    void useSheet(const std::string& text)
    {
        const std::string name = "test" + std::to_string(++sheets) + ".txt";
        source.sheets[name] = text;
        ASSERT_TRUE(manager.loadDefault(name));
        pane.getRoot()->setStyleSheetChanged();
    }

    Region update()
    {
        Region region;
        pane.update(region);
        return region;
    }

    // Lays out and paints the whole pane.
    void paint()
    {
        update();
        canvas.onSize(pane.getSize());
        pane.paint(canvas, Region(), Pane::PaintAll);
    }

    unsigned pixel(int x, int y) const
    {
        const Orvo::Mirra::Picture& p = *canvas.getPicture();
        return p.getData()[x + y * p.getWidth()];
    }

    // The smallest rectangle holding every pixel inside `within` that passes the test; empty when
    // none does.
    template <class Test> Rect boundsWhere(const Rect& within, Test test) const
    {
        Rect r{within.right, within.bottom, within.left, within.top};
        for (int y = within.top; y < within.bottom; ++y)
            for (int x = within.left; x < within.right; ++x)
                if (test(pixel(x, y))) {
                    r.left = std::min(r.left, x);
                    r.top = std::min(r.top, y);
                    r.right = std::max(r.right, x + 1);
                    r.bottom = std::max(r.bottom, y + 1);
                }
        return r.isEmpty() ? Rect{} : r;
    }

    mirra_test::SyntheticFont font;
    paint_test::PaintSource source;
    Orvo::Vela::StyleSheetManager manager{source};
    Pane pane;
    std::shared_ptr<Orvo::Vela::Bar> root;
    Orvo::Vela::BackgroundDrawingCanvas canvas;
    int sheets = 0;
};

} // namespace VelaTest
