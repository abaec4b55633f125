// Drawing primitives: which pixels each one touches, with and without the clip, and how its colour
// lands.
#include <Mirra/Picture.h>

#include "PictureTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using namespace Orvo::Mirra;
using namespace picture_test;
using Orvo::Vosk::Point;
using Orvo::Vosk::Rect;

using Pixels = std::set<std::pair<int, int>>; // (x, y) in pixel coordinates

constexpr uint32_t kInk = 0xFF00FF00;

// The pixels that are no longer 0.
Pixels drawn(const Picture& p)
{
    Pixels out;
    for (int y = 0; y < p.getHeight(); ++y)
        for (int x = 0; x < p.getWidth(); ++x)
            if (pixel(p, x, y) != 0)
                out.insert({x, y});
    return out;
}

Pixels row(int x0, int x1, int y)
{
    Pixels out;
    for (int x = x0; x < x1; ++x)
        out.insert({x, y});
    return out;
}

TEST(PictureDrawing, LineRunsAreClipped)
{
    Picture p;
    const struct {
        int x, y, length;
        bool vertical;
        Pixels expected;
    } cases[] = {
        {5, 5, 10, false, row(8, 12, 5)},
        {5, 20, 10, false, {}},
        {5, 5, -3, false, {}},
        {9, -4, 10, true, {{9, 0}, {9, 1}, {9, 2}, {9, 3}, {9, 4}, {9, 5}}},
        {9, 3, -3, true, {}},
        {12, 3, 3, true, {}},
    };
    for (const auto& c : cases) {
        makeFilled(p, 20, 20, 0);
        p.setClipRect({8, 0, 12, 20});
        if (c.vertical)
            p.drawLineV(c.x, c.y, c.length, kInk);
        else
            p.drawLineH(c.x, c.y, c.length, kInk);
        EXPECT_EQ(drawn(p), c.expected) << c.x << "," << c.y << " length " << c.length;
    }
    makeFilled(p, 20, 20, 0);
    p.setOrigin({2, 3});
    p.drawLineHUC(1, 1, 4, kInk);
    p.drawLineVUC(0, 0, -2, kInk);
    EXPECT_EQ(drawn(p), row(3, 7, 4)) << "unclipped runs honour the origin";
}

TEST(PictureDrawing, RunsOfEachAlpha)
{
    const struct {
        uint32_t colour, before, after;
        bool legacy;
    } cases[] = {
        {0xFF102030, 0x80FFFFFF, 0xFF102030, false},
        {0x00FFFFFF, 0x80102030, 0x80102030, false},
        {0x80FF0000, 0xFF000000, 0xFF800000, false}, // the over; alpha stays 255
        {0x80FF0000, 0x00000000, 0x80800000, false},
        {0x80FF0000, 0xFF204060, 0x008F2030, true}, // (C a + D (256 - a)) / 256, alpha cleared
        {0x00FF0000, 0xFF204060, 0xFF204060, true},
    };
    for (const auto& c : cases) {
        for (int shape = 0; shape < 4; ++shape) {
            Picture p;
            makeFilled(p, 70, 70, c.before);
            p.setUseLegacyAlphaCompositing(c.legacy);
            // Long enough to take more than one piece of the over.
            if (shape == 0)
                p.drawLineH(0, 3, 70, c.colour);
            else if (shape == 1)
                p.drawLineV(3, 0, 70, c.colour);
            else if (shape == 2)
                p.fillArea(0, 0, 70, 70, c.colour); // whole rows: one run
            else
                p.fillArea(1, 1, 67, 68, c.colour);
            EXPECT_EQ(pixel(p, 3, 3), c.after) << std::hex << c.colour << " shape " << shape;
            EXPECT_EQ(pixel(p, 3, 68), shape == 0 ? c.before : c.after) << shape;
            EXPECT_EQ(pixel(p, 69, 3), shape == 1 || shape == 3 ? c.before : c.after) << shape;
        }
    }
}

TEST(PictureDrawing, FillsAreClippedAndSizesOfZeroOrLessDrawNothing)
{
    Picture p;
    makeFilled(p, 10, 10, 0);
    p.setOrigin({1, 1});
    p.setClipRect({2, 2, 5, 4});
    p.fillArea(0, 0, 10, 10, kInk);
    Pixels expected;
    for (int y = 3; y < 5; ++y)
        for (int x = 3; x < 6; ++x)
            expected.insert({x, y});
    EXPECT_EQ(drawn(p), expected);

    makeFilled(p, 10, 10, 0);
    for (const auto& [w, h] : {std::pair{-3, 4}, {4, -3}, {0, 5}, {5, 0}}) {
        p.fillArea(2, 2, w, h, kInk);
        p.fillAreaUC(2, 2, w, h, kInk);
        p.drawRectangle(2, 2, w, h, kInk);
        p.invertArea(2, 2, w, h);
    }
    EXPECT_TRUE(drawn(p).empty());
}

TEST(PictureDrawing, LinesBetweenPoints)
{
    const struct {
        Point from, to;
        Pixels expected;
    } cases[] = {
        {{0, 0}, {4, 2}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
        {{0, 0}, {0, 0}, {}},
        {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
        {{4, 2}, {0, 0}, {{4, 2}, {3, 1}, {2, 1}, {1, 0}}},
        {{1, 0}, {2, 5}, {{1, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},
        {{5, 5}, {5, 2}, {{5, 5}, {5, 4}, {5, 3}}},
        {{2, 7}, {6, 7}, {{2, 7}, {3, 7}, {4, 7}, {5, 7}}},
    };
    for (const auto& c : cases) {
        Picture p;
        makeFilled(p, 10, 10, 0);
        p.drawLine(c.from.x, c.from.y, c.to.x, c.to.y, kInk);
        EXPECT_EQ(drawn(p), c.expected) << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y;
    }
}

// A line that leaves the bounds draws exactly the pixels of the same line drawn unclipped that
// lie inside them.
TEST(PictureDrawing, ClippedLinesKeepThePixelsOfTheWholeLine)
{
    std::mt19937 rng(3142);
    std::uniform_int_distribution<int> coordinate(-30, 70);
    for (int n = 0; n < 400; ++n) {
        const int x1 = coordinate(rng), y1 = coordinate(rng), x2 = coordinate(rng), y2 = coordinate(rng);
        Picture whole; // big enough for every line, origin at (40, 40)
        makeFilled(whole, 150, 150, 0);
        whole.setOrigin({40, 40});
        whole.drawLineUC(x1, y1, x2, y2, kInk);
        const bool clipping = n % 2 == 0;
        const Rect bounds = clipping ? Rect{10, 5, 30, 33} : Rect{0, 0, 40, 40};
        Pixels expected;
        for (const auto& [x, y] : drawn(whole))
            if (bounds.contains(Point{x - 40, y - 40}))
                expected.insert({x - 40, y - 40});

        Picture p;
        makeFilled(p, 40, 40, 0);
        if (clipping)
            p.setClipRect(bounds);
        p.drawLine(x1, y1, x2, y2, kInk);
        ASSERT_EQ(drawn(p), expected) << x1 << "," << y1 << " to " << x2 << "," << y2 << " clip " << clipping;
    }
}

TEST(PictureDrawing, Rectangles)
{
    Picture p;
    makeFilled(p, 10, 10, 0);
    p.drawRectangle(0, 0, 4, 3, kInk);
    EXPECT_EQ(drawn(p),
              (Pixels{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {3, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}}));

    makeFilled(p, 10, 10, 0);
    p.drawRectangle(1, 1, 4, 1, kInk);
    EXPECT_EQ(drawn(p), row(1, 5, 1));

    // The clip cuts the left side: no left column, rows start at the clip's edge.
    makeFilled(p, 10, 10, 0);
    p.setClipRect({2, 0, 10, 10});
    p.drawRectangle(0, 1, 5, 4, kInk);
    EXPECT_EQ(drawn(p), (Pixels{{2, 1}, {3, 1}, {4, 1}, {4, 2}, {4, 3}, {2, 4}, {3, 4}, {4, 4}}));

    // A translucent outline blends each pixel once, also where its sides meet.
    for (const Rect clip : {Rect{0, 0, 10, 10}, Rect{0, 2, 10, 10}}) {
        for (const int w : {1, 2, 5}) {
            makeFilled(p, 10, 10, 0xFF000000);
            p.setClipRect(clip);
            p.drawRectangle(1, 1, w, 4, 0x80FFFFFF);
            for (const auto& [x, y] : drawn(p)) {
                if (pixel(p, x, y) != 0xFF000000) {
                    EXPECT_EQ(pixel(p, x, y), 0xFF808080u) << x << "," << y << " width " << w;
                }
            }
        }
    }
}

TEST(PictureDrawing, InversionKeepsAlpha)
{
    Picture p;
    makePositions(p, 8, 8);
    p.getData()[9] = 0x12345678;
    p.setClipRect({0, 0, 4, 8});
    p.invertArea(1, 1, 10, 2);
    EXPECT_EQ(pixel(p, 1, 1), 0x12CBA987u);
    EXPECT_EQ(pixel(p, 3, 2), position(3, 2) ^ 0x00FFFFFFu);
    EXPECT_EQ(pixel(p, 4, 1), position(4, 1)) << "clipped";
    p.invertArea(1, 1, 10, 2);
    EXPECT_EQ(pixel(p, 1, 1), 0x12345678u);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (x != 1 || y != 1) {
                EXPECT_EQ(pixel(p, x, y), position(x, y));
            }
}

TEST(PictureDrawing, ClearAndPlainStores)
{
    Picture p;
    makeFilled(p, 6, 4, 0);
    p.setOrigin({2, 1});
    p.setClipRect({0, 0, 1, 1});
    p.clear(0x80FFFFFF);
    EXPECT_EQ(drawn(p).size(), 24u) << "clear ignores clip and origin";
    EXPECT_EQ(pixel(p, 0, 0), 0x80FFFFFFu);

    makeFilled(p, 6, 4, 0);
    p.setOrigin({2, 1});
    p.setClipRect({0, 0, 1, 1});
    p.setAreaColor({1, 0, 3, 2}, 0x40102030);
    EXPECT_EQ(drawn(p), (Pixels{{3, 1}, {4, 1}, {3, 2}, {4, 2}})) << "origin applied, clip not";
    EXPECT_EQ(pixel(p, 3, 1), 0x40102030u) << "no blending";
    p.setAreaColor({1, 1, 1, 5}, kInk);
    EXPECT_EQ(drawn(p).size(), 4u);
}

// The coverage cases that follow from the single-precision arithmetic.
TEST(PictureDrawing, AntiAliasedLines)
{
    Picture p;
    makeFilled(p, 8, 4, 0);
    p.drawLineAA(0.5f, 0.0f, 4.5f, 0.0f, 0x00FFFFFF);
    EXPECT_TRUE(drawn(p).empty()) << "a transparent colour draws nothing";

    // Opaque on an opaque black picture: row 0 gets x = 1 to 4 at full coverage; row 1 and
    // the end pixel (5, 0) get coverage 0, which leaves them as they were.
    makeFilled(p, 8, 4, 0xFF000000);
    p.drawLineAA(0.5f, 0.0f, 4.5f, 0.0f, 0xFFFFFFFF);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(pixel(p, x, 0), x >= 1 && x <= 4 ? 0xFFFFFFFFu : 0xFF000000u) << x;
        EXPECT_EQ(pixel(p, x, 1), 0xFF000000u) << x;
    }

    // Half a pixel lower: rows 0 and 1 share the line, coverage 127 each, on a transparent picture.
    makeFilled(p, 8, 4, 0);
    p.drawLineAA(0.5f, 0.5f, 4.5f, 0.5f, 0xFFFFFFFF);
    for (int x = 0; x < 8; ++x) {
        for (int y = 0; y < 2; ++y)
            EXPECT_EQ(pixel(p, x, y), x >= 1 && x <= 4 ? 0x7FFFFFFFu : 0u) << x << "," << y;
        EXPECT_EQ(pixel(p, x, 2), 0u);
    }

    // Coverage on a transparent picture lands as the pixels' alpha: a vertical line, and a slope
    // of one half whose columns share 255 (less what the truncations lose) between two rows.
    const struct {
        float x1, y1, x2, y2;
        std::vector<std::pair<Point, uint32_t>> alphas; // every pixel not listed stays 0
    } golden[] = {
        {1.0f, 0.5f, 1.0f, 3.5f, {{{1, 1}, 255}, {{1, 2}, 255}, {{1, 3}, 255}}},
        {0.5f,
         0.5f,
         3.5f,
         2.0f,
         {{{1, 0}, 64}, {{1, 1}, 191}, {{2, 1}, 191}, {{2, 2}, 63}, {{3, 1}, 64}, {{3, 2}, 190}}},
    };
    for (const auto& g : golden) {
        makeFilled(p, 8, 4, 0);
        p.drawLineAA(g.x1, g.y1, g.x2, g.y2, 0xFF204080);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 8; ++x) {
                uint32_t want = 0;
                for (const auto& [at, alpha] : g.alphas)
                    if (at == Point{x, y})
                        want = alpha << 24 | 0x204080;
                EXPECT_EQ(pixel(p, x, y), want) << g.x1 << "," << g.y1 << " at " << x << "," << y;
            }
        }
    }

    // Steep, drawn from the lower end: the same as from the upper end.
    Picture down, up;
    makeFilled(down, 8, 8, 0);
    makeFilled(up, 8, 8, 0);
    down.drawLineAA(2.25f, 0.5f, 4.0f, 6.5f, 0xFF0000FF);
    up.drawLineAA(4.0f, 6.5f, 2.25f, 0.5f, 0xFF0000FF);
    EXPECT_FALSE(drawn(down).empty());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(pixel(down, x, y), pixel(up, x, y)) << x << "," << y;

    // Pixels outside the bounds are left out; a line that misses the clip draws nothing.
    makeFilled(p, 8, 4, 0);
    p.setClipRect({2, 0, 4, 4});
    p.drawLineAA(0.5f, 0.0f, 6.5f, 0.0f, 0xFFFFFFFF);
    EXPECT_EQ(drawn(p), row(2, 4, 0));
    makeFilled(p, 8, 4, 0);
    p.setClipRect({6, 0, 8, 4});
    p.drawLineAA(0.5f, 2.0f, 4.5f, 3.0f, 0xFFFFFFFF);
    EXPECT_TRUE(drawn(p).empty());
}

} // namespace
