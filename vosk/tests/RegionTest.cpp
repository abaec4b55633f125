// Tests regions: union, intersection and rectangle tests against a pixel model.
#include "Vosk/Region.h"

#include "Vosk/Message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace Orvo::Vosk {
void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}
} // namespace Orvo::Vosk

namespace {

using Orvo::Vosk::Point;
using Orvo::Vosk::Rect;
using Orvo::Vosk::Region;
using Rects = std::vector<Rect>;

class RegionTest : public ::testing::Test {
protected:
    void SetUp() override { Region::init(); }
    void TearDown() override { Region::deInit(); }
};

// The stored rectangles in band order.
Rects rectsOf(const Region& region)
{
    Rects out;
    region.forEachRect([&](const Rect& r) { out.push_back(r); });
    return out;
}

// Built through add(), which coalesces bands.
Region unitedRegion(const Rects& rects)
{
    Region region;
    for (const Rect& r : rects)
        Region::add(region, region, Region(r));
    return region;
}

// Built through addFast(), which may leave touching bands with equal spans.
Region fastRegion(const Rects& rects)
{
    Region region;
    for (const Rect& r : rects)
        region.addFast(r);
    return region;
}

bool sameSpans(const Rects& a, const Rects& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].left != b[i].left || a[i].right != b[i].right)
            return false;
    }
    return true;
}

std::string text(const Rect& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// The representation rules: links and count agree; no item, or one item equal to the bounds, or
// bands sorted by top whose items share top and bottom and neither overlap nor touch, within the
// smallest bounds. With bCoalesced, no two touching bands have equal spans.
::testing::AssertionResult keepsBandRules(const Region& region, bool bCoalesced)
{
    const Region::Item* previous = nullptr;
    int count = 0;
    for (const Region::Item* item = region.getFirst(); item; item = item->m_pNext, ++count) {
        if (item->m_pPrev != previous)
            return ::testing::AssertionFailure() << "broken back link at item " << count;
        previous = item;
    }
    if (previous != region.getLast() || count != region.getCount())
        return ::testing::AssertionFailure()
               << "list holds " << count << " items, count says " << region.getCount();

    const Rect& bounds = region.getBounds();
    if (count == 0) {
        if (bounds.isEmpty() && bounds != Rect())
            return ::testing::AssertionFailure() << "empty region keeps bounds " << text(bounds);
        return ::testing::AssertionSuccess();
    }
    if (count == 1) {
        if (region.getFirst()->m_data != bounds)
            return ::testing::AssertionFailure() << "single item differs from bounds " << text(bounds);
        return ::testing::AssertionSuccess();
    }

    std::vector<Rects> bands;
    Rect box;
    for (const Region::Item* item = region.getFirst(); item; item = item->m_pNext) {
        const Rect& r = item->m_data;
        if (r.isEmpty())
            return ::testing::AssertionFailure() << "empty item " << text(r);
        if (!bands.empty() && bands.back().front().top == r.top) {
            const Rect& left = bands.back().back();
            if (left.bottom != r.bottom)
                return ::testing::AssertionFailure() << "ragged band at " << text(r);
            if (left.right >= r.left)
                return ::testing::AssertionFailure() << text(left) << " overlaps or touches " << text(r);
            bands.back().push_back(r);
        } else {
            if (!bands.empty() && r.top < bands.back().front().bottom)
                return ::testing::AssertionFailure()
                       << "band at " << text(r) << " starts above the previous bottom";
            bands.push_back({r});
        }
        box = box.united(r);
    }
    if (box != bounds)
        return ::testing::AssertionFailure() << "bounds " << text(bounds) << ", items span " << text(box);
    for (size_t i = 1; bCoalesced && i < bands.size(); ++i) {
        if (bands[i - 1].front().bottom == bands[i].front().top && sameSpans(bands[i - 1], bands[i]))
            return ::testing::AssertionFailure() << "bands at " << text(bands[i - 1].front()) << " and "
                                                 << text(bands[i].front()) << " are not coalesced";
    }
    return ::testing::AssertionSuccess();
}

// --- Pixel model on a small grid -------------------------------------------------------------------

constexpr int kGrid = 12;
using Pixels = std::bitset<kGrid * kGrid>;

Pixels pixelsOf(const Rect& r)
{
    Pixels pixels;
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, kGrid); ++y) {
        for (int x = std::max(r.left, 0); x < std::min(r.right, kGrid); ++x)
            pixels.set(y * kGrid + x);
    }
    return pixels;
}

Pixels pixelsOf(const Rects& rects)
{
    Pixels pixels;
    for (const Rect& r : rects)
        pixels |= pixelsOf(r);
    return pixels;
}

Pixels pixelsOf(const Region& region)
{
    return pixelsOf(rectsOf(region));
}

class RandomRects {
public:
    // Mostly non-empty rectangles inside the grid, now and then an empty one.
    Rect rect()
    {
        const int left = coord(0, kGrid - 1);
        const int top = coord(0, kGrid - 1);
        if (coord(0, 15) == 0)
            return Rect{left, top, left, top + 2};
        return Rect{left, top, coord(left + 1, kGrid), coord(top + 1, kGrid)};
    }

    Rects rects()
    {
        Rects out(static_cast<size_t>(coord(0, 5)));
        for (Rect& r : out)
            r = rect();
        return out;
    }

    int coord(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_engine); }

private:
    std::mt19937 m_engine{20240611};
};

constexpr int kRandomRounds = 1500;

// --- Set operations --------------------------------------------------------------------------------

struct SetCase {
    const char* name;
    Rects a;
    Rects b;
    Rects expected;
};

TEST_F(RegionTest, UnionOfTwoRegions)
{
    const SetCase cases[] = {
        {"side by side join", {{0, 0, 10, 10}}, {{10, 0, 20, 10}}, {{0, 0, 20, 10}}},
        {"stacked bands coalesce", {{0, 0, 10, 10}}, {{0, 10, 10, 20}}, {{0, 0, 10, 20}}},
        {"overlapping squares",
         {{0, 0, 10, 10}},
         {{5, 5, 15, 15}},
         {{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15}}},
        {"gap in one band", {{0, 0, 4, 4}}, {{6, 0, 10, 4}}, {{0, 0, 4, 4}, {6, 0, 10, 4}}},
        {"filling the gap gives one rectangle",
         {{0, 0, 10, 4}, {0, 6, 10, 10}},
         {{0, 4, 10, 6}},
         {{0, 0, 10, 10}}},
        {"cross", {{4, 0, 6, 10}}, {{0, 4, 10, 6}}, {{4, 0, 6, 4}, {0, 4, 10, 6}, {4, 6, 6, 10}}},
        {"b inside a", {{0, 0, 10, 10}}, {{2, 2, 4, 4}}, {{0, 0, 10, 10}}},
        {"a inside b", {{2, 2, 4, 4}}, {{0, 0, 10, 10}}, {{0, 0, 10, 10}}},
        {"empty b", {{0, 0, 4, 4}, {6, 0, 10, 4}}, {}, {{0, 0, 4, 4}, {6, 0, 10, 4}}},
        {"empty a", {}, {{1, 1, 2, 2}}, {{1, 1, 2, 2}}},
        {"both empty", {}, {}, {}},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        Region result(Rect{50, 50, 60, 60});
        Region::add(result, fastRegion(c.a), fastRegion(c.b));
        EXPECT_EQ(rectsOf(result), c.expected);
        EXPECT_TRUE(keepsBandRules(result, true));
    }
}

TEST_F(RegionTest, IntersectionOfTwoRegions)
{
    const SetCase cases[] = {
        {"disjoint rectangles", {{0, 0, 10, 10}}, {{20, 0, 30, 10}}, {}},
        {"touching rectangles", {{0, 0, 10, 10}}, {{10, 0, 20, 10}}, {}},
        {"overlapping rectangles", {{0, 0, 10, 10}}, {{5, 5, 15, 15}}, {{5, 5, 10, 10}}},
        {"band region and a bar",
         {{0, 0, 4, 4}, {6, 0, 10, 4}, {0, 6, 10, 10}},
         {{2, 2, 8, 8}},
         {{2, 2, 4, 4}, {6, 2, 8, 4}, {2, 6, 8, 8}}},
        {"bounds overlap, pixels do not",
         {{0, 0, 10, 2}, {0, 2, 2, 10}},
         {{4, 4, 10, 6}, {8, 6, 10, 10}},
         {}},
        {"a inside b", {{2, 2, 4, 4}, {6, 2, 8, 4}}, {{0, 0, 10, 10}}, {{2, 2, 4, 4}, {6, 2, 8, 4}}},
        {"cut bands coalesce", {{0, 0, 4, 4}, {0, 4, 10, 8}}, {{0, 0, 4, 10}, {6, 0, 8, 2}}, {{0, 0, 4, 8}}},
        {"empty b", {{0, 0, 4, 4}}, {}, {}},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        Region result(Rect{50, 50, 60, 60});
        Region::intersect(result, fastRegion(c.a), fastRegion(c.b));
        EXPECT_EQ(rectsOf(result), c.expected);
        EXPECT_TRUE(keepsBandRules(result, true));
        if (c.expected.empty()) {
            EXPECT_EQ(result.getBounds(), Rect());
        }
    }
}

TEST_F(RegionTest, IntersectionOfSingleRectanglesNeedsNoItem)
{
    Region result;
    Region::intersect(result, Region(Rect{0, 0, 10, 10}), Region(Rect{5, 5, 15, 15}));
    EXPECT_EQ(result.getBounds(), (Rect{5, 5, 10, 10}));
    EXPECT_EQ(result.getCount(), 0);

    Region clipped = fastRegion({{0, 0, 4, 4}, {6, 0, 10, 4}});
    clipped.intersect(Rect{2, 1, 8, 3});
    EXPECT_EQ(rectsOf(clipped), (Rects{{2, 1, 4, 3}, {6, 1, 8, 3}}));
    clipped.intersect(Rect{3, 3, 3, 9});
    EXPECT_TRUE(clipped.isEmpty());
    EXPECT_EQ(clipped.getBounds(), Rect());
}

TEST_F(RegionTest, UnionAndIntersectionMatchPixelModel)
{
    RandomRects random;
    for (int round = 0; round < kRandomRounds; ++round) {
        const Rects a = random.rects();
        const Rects b = random.rects();
        SCOPED_TRACE(::testing::Message() << "round " << round);
        const Region ua = unitedRegion(a), ub = unitedRegion(b);
        const Region fa = fastRegion(a), fb = fastRegion(b);
        ASSERT_TRUE(keepsBandRules(ua, true));
        ASSERT_TRUE(keepsBandRules(fa, false));
        ASSERT_EQ(pixelsOf(ua), pixelsOf(a));
        ASSERT_EQ(pixelsOf(fa), pixelsOf(a));

        struct Inputs {
            const Region& a;
            const Region& b;
            bool bCoalesced;
        };
        for (const Inputs& in : {Inputs{ua, ub, true}, Inputs{fa, fb, false}, Inputs{ua, fb, false}}) {
            Region sum, common;
            Region::add(sum, in.a, in.b);
            Region::intersect(common, in.a, in.b);
            ASSERT_TRUE(keepsBandRules(sum, in.bCoalesced));
            ASSERT_TRUE(keepsBandRules(common, in.bCoalesced));
            ASSERT_EQ(pixelsOf(sum), pixelsOf(a) | pixelsOf(b));
            ASSERT_EQ(pixelsOf(common), pixelsOf(a) & pixelsOf(b));
        }
    }
}

TEST_F(RegionTest, ResultMayBeAnInput)
{
    RandomRects random;
    for (int round = 0; round < kRandomRounds / 3; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        const Region a = fastRegion(random.rects()), b = unitedRegion(random.rects());
        Region sum, common;
        Region::add(sum, a, b);
        Region::intersect(common, a, b);

        Region intoA = a, intoB = b;
        Region::add(intoA, intoA, b);
        Region::add(intoB, a, intoB);
        EXPECT_EQ(rectsOf(intoA), rectsOf(sum));
        EXPECT_EQ(rectsOf(intoB), rectsOf(sum));

        intoA = a;
        intoB = b;
        Region::intersect(intoA, intoA, b);
        Region::intersect(intoB, a, intoB);
        EXPECT_EQ(rectsOf(intoA), rectsOf(common));
        EXPECT_EQ(rectsOf(intoB), rectsOf(common));

        Region self = a;
        Region::add(self, self, self);
        EXPECT_EQ(rectsOf(self), rectsOf(a));
        Region::intersect(self, self, self);
        EXPECT_EQ(rectsOf(self), rectsOf(a));
    }
}

// --- addFast ---------------------------------------------------------------------------------------

struct AddFastCase {
    const char* name;
    Rects start;
    Rect added;
    Rects expected;
    int count;
};

TEST_F(RegionTest, AddFastMergesIntoBands)
{
    const AddFastCase cases[] = {
        {"below a single rectangle", {{0, 0, 10, 10}}, {0, 10, 10, 20}, {{0, 0, 10, 10}, {0, 10, 10, 20}}, 2},
        {"inside a single rectangle", {{0, 0, 10, 10}}, {2, 2, 5, 5}, {{0, 0, 10, 10}}, 0},
        {"around a single rectangle", {{2, 2, 5, 5}}, {0, 0, 10, 10}, {{0, 0, 10, 10}}, 0},
        {"empty rectangle", {{0, 0, 10, 10}}, {3, 3, 3, 8}, {{0, 0, 10, 10}}, 0},
        {"into an empty region", {}, {1, 2, 3, 4}, {{1, 2, 3, 4}}, 0},
        {"joins its band", {{0, 0, 10, 10}}, {10, 0, 20, 10}, {{0, 0, 20, 10}}, 1},
        {"bridges a gap and swallows spans",
         {{0, 0, 2, 2}, {4, 0, 6, 2}, {8, 0, 10, 2}},
         {1, 0, 9, 2},
         {{0, 0, 10, 2}},
         1},
        {"fills the rows between two equal bands",
         {{0, 0, 10, 5}, {0, 10, 10, 15}},
         {0, 5, 10, 10},
         {{0, 0, 10, 15}},
         1},
        {"splits a band above and below",
         {{0, 0, 10, 10}},
         {5, 3, 15, 6},
         {{0, 0, 10, 3}, {0, 3, 15, 6}, {0, 6, 10, 10}},
         3},
        {"above every band",
         {{0, 5, 4, 9}, {6, 5, 10, 9}},
         {2, 0, 8, 3},
         {{2, 0, 8, 3}, {0, 5, 4, 9}, {6, 5, 10, 9}},
         3},
        {"left of a band",
         {{4, 0, 6, 4}, {8, 0, 10, 4}},
         {0, 0, 2, 4},
         {{0, 0, 2, 4}, {4, 0, 6, 4}, {8, 0, 10, 4}},
         3},
        {"right of a band",
         {{0, 0, 2, 4}, {4, 0, 6, 4}},
         {8, 0, 10, 4},
         {{0, 0, 2, 4}, {4, 0, 6, 4}, {8, 0, 10, 4}},
         3},
        {"through a gap between bands",
         {{0, 0, 10, 2}, {0, 6, 10, 8}},
         {4, 0, 6, 10},
         {{0, 0, 10, 2}, {4, 2, 6, 6}, {0, 6, 10, 8}, {4, 8, 6, 10}},
         4},
    };
    for (const AddFastCase& c : cases) {
        SCOPED_TRACE(c.name);
        Region region = fastRegion(c.start);
        region.addFast(c.added);
        EXPECT_EQ(rectsOf(region), c.expected);
        EXPECT_EQ(region.getCount(), c.count);
        EXPECT_TRUE(keepsBandRules(region, false));
    }
}

TEST_F(RegionTest, AddFastMatchesPixelModel)
{
    RandomRects random;
    for (int round = 0; round < kRandomRounds; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        const Rects start = random.rects();
        const Rect added = random.rect();
        for (Region region : {unitedRegion(start), fastRegion(start)}) {
            region.addFast(added);
            ASSERT_TRUE(keepsBandRules(region, false));
            ASSERT_EQ(pixelsOf(region), pixelsOf(start) | pixelsOf(added));
        }
    }
}

// --- Queries ---------------------------------------------------------------------------------------

TEST_F(RegionTest, TestRectClassifiesRectangles)
{
    const Region stacked = fastRegion({{0, 0, 10, 10}, {0, 10, 10, 20}});
    const Region gapped = fastRegion({{0, 0, 10, 10}, {0, 12, 10, 20}});
    const Region single(Rect{0, 0, 10, 10});
    const Region empty;
    struct Case {
        const char* name;
        const Region& region;
        Rect rect;
        int expected;
    };
    const Case cases[] = {
        {"spans two stacked bands", stacked, {0, 0, 10, 20}, Region::eRectInside},
        {"spans a gap between bands", gapped, {0, 0, 10, 20}, Region::eRectPartlyInside},
        {"inside the gap", gapped, {2, 10, 8, 12}, Region::eRectOutside},
        {"touches the right edge", stacked, {10, 0, 20, 10}, Region::eRectOutside},
        {"sticks out at the right", stacked, {5, 5, 15, 15}, Region::eRectPartlyInside},
        {"empty rectangle", stacked, {3, 3, 3, 9}, Region::eRectOutside},
        {"empty region", empty, {0, 0, 10, 10}, Region::eRectOutside},
        {"inside a single rectangle", single, {2, 2, 8, 8}, Region::eRectInside},
        {"over a single rectangle's edge", single, {5, 5, 15, 15}, Region::eRectPartlyInside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.region.testRect(c.rect), c.expected);
    }
}

TEST_F(RegionTest, TestRectMatchesPixelModel)
{
    RandomRects random;
    for (int round = 0; round < kRandomRounds; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        const Rects rects = random.rects();
        const Rect probe = random.rect();
        const Pixels wanted = pixelsOf(probe);
        const size_t covered = (wanted & pixelsOf(rects)).count();
        const int expected = covered == 0                ? Region::eRectOutside
                             : covered == wanted.count() ? Region::eRectInside
                                                         : Region::eRectPartlyInside;
        EXPECT_EQ(unitedRegion(rects).testRect(probe), expected);
        EXPECT_EQ(fastRegion(rects).testRect(probe), expected);
    }
}

TEST_F(RegionTest, MoveByShiftsEveryRectangle)
{
    Region empty;
    empty.moveBy(5, 7);
    EXPECT_EQ(empty.getBounds(), Rect());

    Region single(Rect{0, 0, 10, 10});
    single.moveBy(-3, 4);
    EXPECT_EQ(rectsOf(single), (Rects{{-3, 4, 7, 14}}));

    Region bands = fastRegion({{0, 0, 4, 4}, {6, 0, 10, 4}, {0, 6, 10, 8}});
    bands.moveBy(2, -1);
    EXPECT_EQ(rectsOf(bands), (Rects{{2, -1, 6, 3}, {8, -1, 12, 3}, {2, 5, 12, 7}}));
    EXPECT_EQ(bands.getBounds(), (Rect{2, -1, 12, 7}));
}

Rects piecesOf(const Region& region, const Rect& clip, const Point& offset)
{
    Rects out;
    for (Region::const_intersector it(&region, clip, offset); !it.isFinished(); it.advance())
        out.push_back(it.getRect());
    return out;
}

TEST_F(RegionTest, IntersectorYieldsClippedPiecesLessTheOffset)
{
    const Region single(Rect{0, 0, 10, 10});
    const Region bands = fastRegion({{0, 0, 10, 10}, {20, 0, 30, 10}, {0, 20, 10, 30}});
    const Region empty;
    struct Case {
        const char* name;
        const Region& region;
        Rect clip;
        Point offset;
        Rects expected;
    };
    const Case cases[] = {
        {"single rectangle, clipped", single, {5, 5, 20, 20}, {5, 5}, {{0, 0, 5, 5}}},
        {"clip around the region",
         bands,
         {-100, -100, 100, 100},
         {1, 2},
         {{-1, -2, 9, 8}, {19, -2, 29, 8}, {-1, 18, 9, 28}}},
        {"clip across the bands",
         bands,
         {5, 5, 25, 25},
         {0, 0},
         {{5, 5, 10, 10}, {20, 5, 25, 10}, {5, 20, 10, 25}}},
        {"clip in a hole", bands, {12, 12, 18, 18}, {0, 0}, {}},
        {"empty clip", bands, {5, 5, 5, 25}, {0, 0}, {}},
        {"empty region", empty, {0, 0, 10, 10}, {0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(piecesOf(c.region, c.clip, c.offset), c.expected);
    }
    EXPECT_EQ(Region::const_intersector(&bands, Rect{-1, -1, 31, 31}, Point()).getState(),
              Region::const_intersector::eWalkAll);
}

TEST_F(RegionTest, IntersectorCoversRegionInsideClip)
{
    RandomRects random;
    for (int round = 0; round < kRandomRounds; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        const Region region = fastRegion(random.rects());
        const Rect clip = random.rect();
        const Point offset{random.coord(-3, 3), random.coord(-3, 3)};

        Rects pieces = piecesOf(region, clip, offset);
        size_t area = 0;
        for (Rect& piece : pieces) {
            piece.moveBy(offset.x, offset.y);
            ASSERT_TRUE(clip.contains(piece) && !piece.isEmpty()) << text(piece);
            area += static_cast<size_t>(piece.width() * piece.height());
        }
        const Pixels expected = pixelsOf(region) & pixelsOf(clip);
        ASSERT_EQ(pixelsOf(pieces), expected);
        ASSERT_EQ(area, expected.count()) << "pieces overlap";

        // The items met by the clip, in order, are what getNextIntersectingRect walks.
        std::vector<const Region::Item*> met, walked;
        for (const Region::Item* item = region.getFirst(); item; item = item->m_pNext) {
            if (item->m_data.overlaps(clip))
                met.push_back(item);
        }
        for (const Region::Item* item = region.getNextIntersectingRect(nullptr, clip); item;
             item = region.getNextIntersectingRect(item, clip))
            walked.push_back(item);
        ASSERT_EQ(walked, met);
    }
}

TEST_F(RegionTest, NextIntersectingRectSearchesItemsOnly)
{
    const Region single(Rect{0, 0, 10, 10});
    EXPECT_EQ(single.getNextIntersectingRect(nullptr, Rect{0, 0, 10, 10}), nullptr);
}

// --- Copy and take-over ----------------------------------------------------------------------------

TEST_F(RegionTest, CopyToReusesTargetItems)
{
    const Region bands = fastRegion({{0, 0, 4, 4}, {6, 0, 10, 4}, {0, 6, 10, 8}});
    const Region single(Rect{1, 1, 3, 3});
    const Rects targets[] = {{},
                             {{20, 20, 22, 22}, {24, 20, 26, 22}},
                             {{0, 20, 2, 22}, {4, 20, 6, 22}, {8, 20, 10, 22}, {0, 24, 2, 26}}};
    for (const Rects& start : targets) {
        Region target = fastRegion(start);
        bands.copyTo(target);
        EXPECT_EQ(rectsOf(target), rectsOf(bands));
        EXPECT_EQ(target.getBounds(), bands.getBounds());
        EXPECT_TRUE(keepsBandRules(target, false));

        single.copyTo(target);
        EXPECT_EQ(rectsOf(target), rectsOf(single));
        EXPECT_EQ(target.getCount(), 0);
    }
    Region self = bands;
    self.copyTo(self);
    EXPECT_EQ(rectsOf(self), rectsOf(bands));
}

TEST_F(RegionTest, ExpropriateTakesContentAndEmptiesSource)
{
    const Region bands = fastRegion({{0, 0, 4, 4}, {6, 0, 10, 4}});
    for (const Region& content :
         {bands, fastRegion({{0, 0, 2, 2}, {2, 0, 4, 2}}), Region(Rect{1, 1, 3, 3})}) {
        Region source = content;
        Region target = fastRegion({{20, 20, 22, 22}, {24, 20, 26, 22}});
        target.expropriate(source);
        EXPECT_EQ(rectsOf(target), rectsOf(content));
        EXPECT_EQ(target.getCount(), content.isSingleRect() ? 0 : content.getCount());
        EXPECT_TRUE(keepsBandRules(target, false));
        EXPECT_TRUE(source.isEmpty());
        EXPECT_EQ(source.getBounds(), Rect());
        EXPECT_EQ(source.getCount(), 0);
    }

    Region self = bands;
    self.expropriate(self);
    EXPECT_EQ(rectsOf(self), rectsOf(bands));

    Region moved(std::move(self));
    EXPECT_EQ(rectsOf(moved), rectsOf(bands));
    EXPECT_TRUE(self.isEmpty());
}

// --- The item pool ---------------------------------------------------------------------------------

TEST(RegionPoolTest, StartAndStopAreCounted)
{
    ASSERT_TRUE(Region::init());
    ASSERT_TRUE(Region::init());
    Region::deInit();
    {
        Region region = fastRegion({{0, 0, 4, 4}, {6, 0, 10, 4}});
        EXPECT_EQ(region.getCount(), 2);
        EXPECT_TRUE(Region::s_heap.isStarted());
    }
    Region::deInit();
    EXPECT_FALSE(Region::s_heap.isStarted());
    Region::deInit(); // no matching init: nothing happens
    EXPECT_FALSE(Region::s_heap.isStarted());

    // Regions that need no item work without the pool.
    Region single(Rect{0, 0, 10, 10});
    single.addFast(Rect{2, 2, 4, 4});
    EXPECT_EQ(single.testRect(Rect{1, 1, 3, 3}), Region::eRectInside);
}

// Death tests: a failed assertion prints its message instead of showing the box, then exits 1.
void reportAssertionsOnStderr()
{
    Orvo::Vosk::Message::s_showMessageFunctor = [](const Orvo::Vosk::CharSequence& message, auto,
                                                   auto defaultButton, auto, auto) {
        std::fprintf(stderr, "%s\n", message.str().c_str());
        return defaultButton;
    };
}

TEST(RegionPoolDeathTest, ItemNeededWhilePoolStoppedFails)
{
    EXPECT_EXIT(
        {
            reportAssertionsOnStderr();
            Region region(Rect{0, 0, 4, 4});
            region.addFast(Rect{6, 0, 10, 4});
        },
        ::testing::ExitedWithCode(1), "not started");
}

TEST(RegionPoolDeathTest, StoppingPoolUnderLiveItemsFails)
{
    EXPECT_EXIT(
        {
            reportAssertionsOnStderr();
            Region::init();
            Region region = fastRegion({{0, 0, 4, 4}, {6, 0, 10, 4}});
            Region::deInit();
        },
        ::testing::ExitedWithCode(1), "still hold items");
}

} // namespace
