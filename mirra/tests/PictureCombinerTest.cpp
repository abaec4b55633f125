// Compositing: which source pixel lands where (frames, clipping, tiling, nine parts), and the
// pixel formulas of the three functors and of the single-pixel blend.
#include <Mirra/Picture.h>
#include <Mirra/PictureCombiner.h>

#include "PictureTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace Orvo::Mirra;
using namespace Orvo::Mirra::PictureCombinerFunctors;
using namespace picture_test;
using Orvo::Vosk::Point;
using Orvo::Vosk::Rect;

constexpr uint32_t kBlank = 0x12345678; // a destination pixel no position picture holds

// Every destination pixel against `expected` (pixel coordinates); stops after a few mismatches.
void expectPixels(const Picture& dst, const std::function<uint32_t(int, int)>& expected)
{
    int wrong = 0;
    for (int y = 0; y < dst.getHeight() && wrong < 5; ++y) {
        for (int x = 0; x < dst.getWidth() && wrong < 5; ++x) {
            const uint32_t want = expected(x, y), got = pixel(dst, x, y);
            if (want != got) {
                ++wrong;
                ADD_FAILURE() << "at (" << x << ", " << y << "): " << describe(got) << ", expected "
                              << describe(want);
            }
        }
    }
}

// Expected pixel: the source position (sx, sy) inside the rectangle, blank outside.
std::function<uint32_t(int, int)> placed(Rect r, std::function<Point(int, int)> source)
{
    return [r, source](int x, int y) {
        if (!r.contains(Point{x, y}))
            return kBlank;
        const Point s = source(x - r.left, y - r.top);
        return position(s.x, s.y);
    };
}

TEST(PictureCombiner, FrameSelection)
{
    Picture stacked; // three 30 x 30 frames, top to bottom
    makePositions(stacked, 30, 90);
    stacked.setNumAnimations(3);
    Picture dst;
    makeFilled(dst, 50, 50, kBlank);
    dst.putPicture<CopySource>(5, 6, stacked, 7, nullptr);
    expectPixels(dst, placed({5, 6, 35, 36}, [](int u, int v) { return Point{u, 60 + v}; }));

    // A source rectangle is relative to the frame and may reach beyond it (not beyond the picture).
    makeFilled(dst, 50, 50, kBlank);
    const Rect inFrame{2, 25, 6, 35};
    dst.putPicture<CopySource>(0, 0, stacked, 1, &inFrame);
    expectPixels(dst, placed({0, 0, 4, 10}, [](int u, int v) { return Point{2 + u, 55 + v}; }));

    Picture sideBySide; // three 30 x 30 frames, left to right
    makePositions(sideBySide, 90, 30);
    sideBySide.setNumAnimations(3);
    sideBySide.setHorizontalAnimation(true);
    makeFilled(dst, 50, 50, kBlank);
    const Rect beyond{40, 0, 50, 10}; // frame 2 starts at 60: left 100 lies past the picture
    dst.putPicture<CopySource>(0, 0, sideBySide, 2, &beyond);
    expectPixels(dst, [](int, int) { return kBlank; });
    dst.putPicture<CopySource>(0, 0, sideBySide, 1, nullptr);
    expectPixels(dst, placed({0, 0, 30, 30}, [](int u, int v) { return Point{30 + u, v}; }));
}

TEST(PictureCombiner, ClippingSkipsTheCutOffSource)
{
    Picture src;
    makePositions(src, 30, 30);
    Picture dst;
    makeFilled(dst, 60, 40, kBlank);
    dst.setClipRect({10, 2, 60, 40});
    CopySource copy;
    PictureCombiner<CopySource>(dst, copy).combine(5, 0, 20, 10, src, 3, 4);
    expectPixels(dst, placed({10, 2, 25, 10}, [](int u, int v) { return Point{8 + u, 6 + v}; }));

    // The same with an origin: the clip and the drawing move together.
    makeFilled(dst, 60, 40, kBlank);
    dst.setOrigin({4, 2});
    dst.setClipRect({6, -1, 56, 38}); // its top is raised to the origin's row
    PictureCombiner<CopySource>(dst, copy).combine(1, -2, 20, 10, src, 3, 4);
    expectPixels(dst, placed({10, 2, 25, 10}, [](int u, int v) { return Point{8 + u, 6 + v}; }));
}

// A source rectangle that reaches past the source is cut to the source: nothing is read outside
// it, and what is cut at the left or top moves the drawing along.
TEST(PictureCombiner, SourceRectangleIsKeptInsideTheSource)
{
    Picture src;
    makePositions(src, 30, 30);
    Picture dst;
    CopySource copy;
    for (const bool clipping : {false, true}) {
        makeFilled(dst, 60, 60, kBlank);
        if (clipping)
            dst.setClipRect({0, 0, 60, 60});
        PictureCombiner<CopySource>(dst, copy).combine(0, 0, 40, 40, src, 20, -5);
        expectPixels(dst, placed({0, 5, 10, 35}, [](int u, int v) { return Point{20 + u, v}; }));

        makeFilled(dst, 60, 60, kBlank);
        PictureCombiner<CopySource>(dst, copy).combineAndRepeatSource(0, 0, 50, 10, src, 25, 0, 10, 10);
        expectPixels(dst, placed({0, 0, 50, 10}, [](int u, int v) { return Point{25 + u % 5, v}; }));
    }
}

TEST(PictureCombiner, SizesOfZeroOrLessDrawNothing)
{
    Picture src;
    makePositions(src, 30, 30);
    Picture dst;
    CopySource copy;
    const Rect negative{10, 10, 5, 20};
    for (const bool clipping : {false, true}) {
        makeFilled(dst, 40, 40, kBlank);
        if (clipping)
            dst.setClipRect({0, 0, 40, 40});
        PictureCombiner<CopySource> combiner(dst, copy);
        combiner.combine(20, 20, -5, 5, src, 0, 0);
        combiner.combine(20, 20, 5, -5, src, 0, 0);
        combiner.combine(20, 20, 0, 5, src, 0, 0);
        combiner.combineAndRepeatSource(20, 20, -10, 10, src, 0, 0, 5, 5);
        combiner.combineAndRepeatSource(0, 0, 10, 10, src, 0, 0, -5, 5);
        dst.putPicture<CopySource>(0, 0, src, 0, &negative);
        dst.copyAreaUC(0, 0, -3, 4, src, 0, 0);
        expectPixels(dst, [](int, int) { return kBlank; });
    }
}

TEST(PictureCombiner, TilingKeepsItsPhaseUnderTheClip)
{
    Picture src;
    makePositions(src, 30, 30);
    Picture dst;
    CopySource copy;
    // A 10 x 10 tile from (4, 2) over 25 x 10 at (3, 1): columns of 10, 10 and 5.
    const auto tiled = [](int u, int v) { return Point{4 + u % 10, 2 + v % 10}; };
    makeFilled(dst, 40, 30, kBlank);
    PictureCombiner<CopySource>(dst, copy).combineAndRepeatSource(3, 1, 25, 10, src, 4, 2, 10, 10);
    expectPixels(dst, placed({3, 1, 28, 11}, tiled));

    // The clip cuts the first 13 columns and 3 rows: the tiles stay where they were.
    makeFilled(dst, 40, 30, kBlank);
    dst.setClipRect({16, 4, 40, 30});
    PictureCombiner<CopySource>(dst, copy).combineAndRepeatSource(3, 1, 25, 10, src, 4, 2, 10, 10);
    expectPixels(dst, [&](int x, int y) {
        return x >= 16 && x < 28 && y >= 4 && y < 11 ? placed({3, 1, 28, 11}, tiled)(x, y) : kBlank;
    });
    EXPECT_EQ(pixel(dst, 16, 4), position(4 + 3, 2 + 3)) << "first visible column starts at sx + 3";

    // A one-pixel tile, and a tile whose rows repeat, through every functor path.
    for (const bool alpha : {false, true}) {
        src.setAlphaChannel(alpha);
        makeFilled(dst, 40, 30, kBlank | 0xFF000000);
        dst.resetClipRect();
        PictureCombiner<CopySource>(dst, copy).combineAndRepeatSource(0, 0, 40, 30, src, 7, 5, 1, 2);
        expectPixels(dst, [](int, int y) { return position(7, 5 + y % 2); });
    }
}

// The widget library's 40 x 20 frame with 8-pixel sides and 4-pixel top and bottom, over
// 100 x 50 at (10, 10): corners 8 x 4, edges tiled over 84 columns or 42 rows, the 24 x 12 centre
// over 84 x 42.
TEST(PictureCombiner, NinePartLayout)
{
    const auto along = [](int u, int size, int first, int last, int source) {
        const int centre = source - first - last;
        if (u < first)
            return u;
        if (u >= size - last)
            return u - (size - last) + first + centre;
        return first + (u - first) % centre;
    };
    Picture src;
    makePositions(src, 40, 20);
    src.setVertResizable(true);
    src.setHorzResizable(true);
    src.setFixedLeft(8);
    src.setFixedRight(8);
    src.setFixedTop(4);
    src.setFixedBottom(4);
    Picture dst;
    makeFilled(dst, 120, 70, kBlank);
    dst.putStretched<CopySource>({10, 10, 110, 60}, src, 0, nullptr);
    expectPixels(dst, placed({10, 10, 110, 60}, [&](int u, int v) {
                     return Point{along(u, 100, 8, 8, 40), along(v, 50, 4, 4, 20)};
                 }));
    EXPECT_EQ(pixel(dst, 10 + 92, 10), position(32, 0)) << "top-right corner starts at XR";
    EXPECT_EQ(pixel(dst, 10 + 8 + 24, 10 + 4), position(8, 4)) << "second centre tile";
    EXPECT_FALSE(dst.isClipping()) << "clip put back";

    // Horizontally resizable only: top and bottom borders count as 0, the rows stretch by tiling.
    src.setVertResizable(false);
    makeFilled(dst, 120, 70, kBlank);
    dst.putStretched<CopySource>({10, 10, 110, 60}, src, 0, nullptr);
    expectPixels(dst, placed({10, 10, 110, 60}, [&](int u, int v) {
                     return Point{along(u, 100, 8, 8, 40), v % 20};
                 }));

    // Borders that leave no centre draw nothing.
    src.setFixedLeft(20);
    src.setFixedRight(20);
    makeFilled(dst, 120, 70, kBlank);
    dst.putStretched<CopySource>({10, 10, 110, 60}, src, 0, nullptr);
    expectPixels(dst, [](int, int) { return kBlank; });
}

TEST(PictureCombiner, NinePartClipAndFrames)
{
    Picture src; // two 20 x 10 frames side by side, 5-pixel sides
    makePositions(src, 40, 10);
    src.setNumAnimations(2);
    src.setHorizontalAnimation(true);
    src.setHorzResizable(true);
    src.setFixedLeft(5);
    src.setFixedRight(5);
    Picture dst;
    makeFilled(dst, 60, 20, kBlank);
    dst.setOrigin({2, 1});
    dst.setClipRect({0, 0, 30, 100});
    const Rect clip{-10, 0, 40, 5};
    dst.putStretched<CopySource>({0, 0, 50, 10}, src, 9, &clip); // the last frame
    // Drawn: the destination rectangle cut by the given clip and the picture's clip.
    expectPixels(dst, [](int x, int y) {
        const int u = x - 2, v = y - 1;
        if (u < 0 || u >= 30 || v < 0 || v >= 5)
            return kBlank;
        return position(20 + (u < 5 ? u : 5 + (u - 5) % 10), v);
    });
    EXPECT_TRUE(dst.isClipping());
    EXPECT_EQ(dst.getClipRect(), (Rect{0, 0, 30, 19}));
    EXPECT_EQ(dst.getOrigin(), (Point{2, 1}));
}

TEST(PictureCombiner, PicturesDrawnAtTheirOwnSize)
{
    Picture src;
    makePositions(src, 20, 10);
    Picture dst;
    // Resizable on neither axis: own size at the top-left corner, whatever the rectangle.
    makeFilled(dst, 40, 30, kBlank);
    dst.putStretched<CopySource>({3, 4, 8, 6}, src, 0, nullptr);
    expectPixels(dst, placed({3, 4, 23, 14}, [](int u, int v) { return Point{u, v}; }));
    makeFilled(dst, 40, 30, kBlank);
    const Rect clip{3, 4, 8, 6};
    dst.putStretched<CopySource>({3, 4, 8, 6}, src, 0, &clip);
    expectPixels(dst, placed({3, 4, 8, 6}, [](int u, int v) { return Point{u, v}; }));
    EXPECT_FALSE(dst.isClipping());

    // A resizable source over a rectangle of its own size is one plain copy: a half-transparent
    // source is put over the destination once.
    Picture half;
    makeFilled(half, 20, 10, 0x80FFFFFF);
    half.setAlphaChannel(true);
    half.setHorzResizable(true);
    half.setFixedLeft(5);
    half.setFixedRight(5);
    makeFilled(dst, 40, 30, 0xFF000000);
    dst.putStretched<CopySource>({3, 4, 23, 14}, half, 0, nullptr);
    expectPixels(dst, [](int x, int y) {
        return Rect{3, 4, 23, 14}.contains(Point{x, y}) ? 0xFF808080u : 0xFF000000u;
    });
}

// The masks of empty regions are taken as they were computed: a region marked empty is skipped
// even if its pixels changed since.
TEST(PictureCombiner, NinePartSkipsRegionsMarkedEmpty)
{
    Picture src;
    makeFilled(src, 30, 30, 0);
    src.setAlphaChannel(true);
    src.setVertResizable(true);
    src.setHorzResizable(true);
    src.setFixedLeft(10);
    src.setFixedRight(10);
    src.setFixedTop(10);
    src.setFixedBottom(10);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            if (x < 10 || x >= 20 || y < 10 || y >= 20)
                src.getData()[y * 30 + x] = 0xFF0000FF; // an opaque frame around a transparent centre
    src.initEmptyAreaFlags();
    ASSERT_EQ(src.getEmptyAreaFlags(), std::vector<uint32_t>{0x010});
    std::fill(src.getData(), src.getData() + 900, 0xFF00FF00);
    Picture dst;
    makeFilled(dst, 50, 50, 0x80808080);
    dst.putStretched<CopySource>({0, 0, 50, 50}, src, 0, nullptr);
    EXPECT_EQ(pixel(dst, 25, 25), 0x80808080u) << "centre skipped";
    EXPECT_EQ(pixel(dst, 5, 25), 0xFF00FF00u);
    EXPECT_EQ(pixel(dst, 25, 45), 0xFF00FF00u);
}

TEST(PictureCombiner, PixelFormulas)
{
    const struct {
        const char* what;
        uint32_t src, dst, copy, blend;
    } cases[] = {
        {"opaque source", 0xFF102030, 0x80405060, 0xFF102030, 0x80273747},
        {"transparent destination", 0x80FF0000, 0x00000000, 0x80800000, 0x00000000},
        {"transparent source", 0x00FFFFFF, 0xFF112233, 0xFF112233, 0xFF112233},
        {"both opaque", 0xFFAABBCC, 0xFF000000, 0xFFAABBCC, 0xFFAABBCC},
        {"half over opaque", 0x80FF0000, 0xFF000000, 0xFF800000, 0xFF800000},
    };
    for (const auto& c : cases) {
        Picture src, dst;
        makeFilled(src, 6, 1, c.src);
        src.setAlphaChannel(true);
        makeFilled(dst, 6, 1, c.dst);
        dst.putPicture<CopySource>(0, 0, src, 0, nullptr);
        EXPECT_EQ(pixel(dst, 5, 0), c.copy) << c.what;
        makeFilled(dst, 6, 1, c.dst);
        dst.putPicture<BlendUsingAlpha>(0, 0, src, 0, nullptr);
        EXPECT_EQ(pixel(dst, 5, 0), c.blend) << c.what;
    }
    // Without the alpha flag the source pixel replaces the destination whole.
    Picture src, dst;
    makeFilled(src, 5, 1, 0x80FF0000);
    makeFilled(dst, 5, 1, 0xFF00FF00);
    dst.putPicture<CopySource>(0, 0, src, 0, nullptr);
    EXPECT_EQ(pixel(dst, 4, 0), 0x80FF0000u);

    // Dye: an opaque dye through an opaque mask stores the dye colour and keeps the alpha; the
    // mask's colour is not read.
    Picture mask;
    makeFilled(mask, 5, 2, 0xFF00FF00);
    mask.getData()[9] = 0x80FFFFFF;
    makeFilled(dst, 5, 2, 0x40102030);
    DyeUsingAlphaMask dye(0xFFA0B0C0);
    PictureCombiner<DyeUsingAlphaMask>(dst, dye).combineStretchedApplySourceAnimation({0, 0, 5, 2}, mask, 0,
                                                                                      nullptr);
    EXPECT_EQ(pixel(dst, 0, 0), 0x40A0B0C0u);
    EXPECT_EQ(pixel(dst, 4, 1), 0x40586878u) << "half weight";
}

TEST(PictureCombiner, SinglePixelBlend)
{
    const struct {
        uint32_t colour, before, after;
    } cases[] = {
        {0x80FF0000, 0xFF000000, 0xFF800000}, // opaque result, red (255 * 128 + 127) / 255
        {0x80FF0000, 0x00000000, 0x80FF0000}, // onto transparent: the colour itself
        {0xFF123456, 0x80FFFFFF, 0xFF123456}, // opaque colour stores
        {0x00FFFFFF, 0x00FFFFFF, 0x00000000}, // nothing left: 0
        {0x00FFFFFF, 0x80402010, 0x80402010}, // transparent colour keeps the pixel
        {0x80FFFFFF, 0x80000000, 0xC0AAAAAA}, // divided by the resulting alpha
    };
    for (const auto& c : cases) {
        Picture p;
        makeFilled(p, 3, 3, c.before);
        p.setOrigin({1, 1});
        p.setPixelUC(1, 0, c.colour);
        EXPECT_EQ(pixel(p, 2, 1), c.after) << std::hex << c.colour << " on " << c.before;
        EXPECT_EQ(pixel(p, 1, 1), c.before);
    }
}

// The integer mixes of legacy mode, which the framework offers but this program never switches on.
TEST(PictureCombiner, LegacyMode)
{
    Picture src, dst;
    makeFilled(src, 3, 1, 0x80FF0000);
    src.setAlphaChannel(true);
    src.getData()[1] = 0x00FFFFFF;
    src.getData()[2] = 0xFF010203;
    makeFilled(dst, 4, 1, 0x40000000 | 0x204060);
    src.setUseLegacyAlphaCompositing(true);
    dst.putPicture<CopySource>(0, 0, src, 0, nullptr);
    EXPECT_EQ(pixel(dst, 0, 0), 0x808F1F2Fu);
    EXPECT_EQ(pixel(dst, 1, 0), 0x40204060u);
    EXPECT_EQ(pixel(dst, 2, 0), 0xFF010203u);
    dst.setUseLegacyAlphaCompositing(true);
    dst.setPixelUC(3, 0, 0x80FF0000);
    EXPECT_EQ(pixel(dst, 3, 0), 0x008F2030u);
}

} // namespace
