// Pictures: allocation and size, frame geometry, clip and origin, the clip test, empty-area
// masks and the properties record.
#include <Mirra/Picture.h>

#include <Vosk/MemoryStream.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace Orvo::Mirra;
using Orvo::Vosk::IStorage;
using Orvo::Vosk::MemoryStream;
using Orvo::Vosk::Point;
using Orvo::Vosk::Rect;

TEST(Picture, NewPictureIsEmptyAndZeroSizeHasNoBlock)
{
    Picture p;
    EXPECT_EQ(p.getWidth(), 0);
    EXPECT_EQ(p.getHeight(), 0);
    EXPECT_EQ(p.getData(), nullptr);
    EXPECT_FALSE(p.isClipping());
    EXPECT_EQ(p.getClipRect(), Rect());
    EXPECT_EQ(p.getOrigin(), Point());
    EXPECT_FALSE(p.getUseLegacyAlphaCompositing());
    // With no block yet, a zero size is refused even when forced. Once a block exists the same
    // request succeeds, as the next test shows.
    EXPECT_FALSE(p.setSize(0, 0, false));
    EXPECT_FALSE(p.setSize(0, 0, true));
    EXPECT_EQ(p.getAllocatedSize(), 0u);
}

TEST(Picture, ShrinkingKeepsTheBlockUnlessForced)
{
    Picture p;
    // Four bytes a pixel: 100 * 100 * 4 = 40000. Going down to 10 x 10 without force changes the
    // size but not the block.
    ASSERT_TRUE(p.setSize(100, 100, false));
    EXPECT_EQ(p.getAllocatedSize(), 40000u);
    ASSERT_TRUE(p.setSize(10, 10, false));
    EXPECT_EQ(p.getAllocatedSize(), 40000u);
    EXPECT_EQ(p.getWidth(), 10);
    // Force trades the large block for one that fits, 10 * 10 * 4 = 400 bytes, though width and
    // height do not change.
    ASSERT_TRUE(p.setSize(10, 10, true));
    EXPECT_EQ(p.getAllocatedSize(), 400u) << "same size with force keeps the block";
    ASSERT_TRUE(p.setSize(5, 5, true));
    EXPECT_EQ(p.getAllocatedSize(), 100u);
    // One side of 0 is enough to make the picture empty; without force the 100 bytes stay for
    // later use.
    ASSERT_TRUE(p.setSize(0, 7, false)) << "a picture with a block may become empty";
    EXPECT_EQ(p.getAllocatedSize(), 100u);
    ASSERT_TRUE(p.setSize(0, 0, true));
    EXPECT_EQ(p.getAllocatedSize(), 16u) << "a zero size still gets a small block when forced";
}

TEST(Picture, SetSizeResetsOriginAndClip)
{
    Picture p;
    ASSERT_TRUE(p.setSize(20, 10, false));
    // Both are set so that the new size has something to reset: afterwards the clip is the whole
    // of the new picture, not the old rectangle.
    p.setOrigin({3, 4});
    p.setClipRect({0, 0, 5, 5});
    ASSERT_TRUE(p.setSize(30, 12, false));
    EXPECT_EQ(p.getOrigin(), Point());
    EXPECT_FALSE(p.isClipping());
    EXPECT_EQ(p.getClipRect(), (Rect{0, 0, 30, 12}));
}

// 65536 x 65536 x 4 wraps to 0 in 32 bits; a size like it must be refused, not get a tiny block.
TEST(Picture, SizesThatCannotBeHeldAreRefusedAndChangeNothing)
{
    // Each case breaks a different check: a product that wraps, either side one too long, and a
    // negative side. 46341 squared is 2147488281, just past the largest signed 32-bit int.
    const struct {
        int w, h;
    } cases[] = {
        {65536, 65536}, {Picture::kMaxSide + 1, 1}, {1, Picture::kMaxSide + 1}, {46341, 46341}, {-1, 10},
        {10, -4}};
    for (const auto& c : cases) {
        Picture p;
        ASSERT_TRUE(p.setSize(8, 4, false));
        // A successful setSize moves the origin back to zero, so finding it still at (1, 1) proves
        // that a refused call stops before that step.
        p.setOrigin({1, 1});
        EXPECT_FALSE(p.setSize(c.w, c.h, true)) << c.w << " x " << c.h;
        // reallocData has to refuse the same sizes by itself, even without force.
        EXPECT_FALSE(p.reallocData(c.w, c.h, false)) << c.w << " x " << c.h;
        EXPECT_EQ(p.getWidth(), 8);
        EXPECT_EQ(p.getHeight(), 4);
        EXPECT_EQ(p.getAllocatedSize(), 128u);
        EXPECT_EQ(p.getOrigin(), (Point{1, 1}));
    }
}

TEST(Picture, FrameGeometry)
{
    // Orientation 1 divides the height among the frames; 2 and the odd value 5 divide the width.
    // Division rounds down: 90 / 4 is 22, 91 / 3 is 30 and 3 / 7 is 0. A count of 0 means one
    // frame of full size and must not be used as a divisor.
    const struct {
        uint32_t orientation;
        unsigned frames;
        int w, h;
        int frameW, frameH;
    } cases[] = {
        {2, 3, 90, 30, 30, 30}, {2, 0, 90, 30, 90, 30}, {1, 3, 30, 90, 30, 30}, {1, 4, 30, 90, 30, 22},
        {5, 3, 91, 30, 30, 30}, {1, 1, 30, 90, 30, 90}, {2, 7, 3, 3, 0, 3},
    };
    for (const auto& c : cases) {
        Picture p;
        ASSERT_TRUE(p.setSize(c.w, c.h, false));
        p.setAnimationOrientation(static_cast<PictureProperties::eOrientation>(c.orientation));
        p.setNumAnimations(c.frames);
        EXPECT_EQ(p.getAnimationWidth(), c.frameW) << c.orientation << " " << c.frames;
        EXPECT_EQ(p.getAnimationHeight(), c.frameH) << c.orientation << " " << c.frames;
    }
}

TEST(PictureProperties, SettersStoreAndNotify)
{
    struct Counting : PictureProperties {
        void propertiesChanged() override { ++calls; }
        int calls = 0;
    } p;
    p.setHorizontalAnimation(true);
    EXPECT_EQ(p.m_eOrientation, PictureProperties::eOrientationHorizontal);
    p.setHorizontalAnimation(false);
    EXPECT_EQ(p.m_eOrientation, PictureProperties::eOrientationVertical);
    // A value outside the two named orientations is stored as it is, neither refused nor
    // corrected.
    p.setAnimationOrientation(static_cast<PictureProperties::eOrientation>(5));
    EXPECT_EQ(uint32_t(p.m_eOrientation), 5u);
    p.setVertResizable(true);
    p.setHorzResizable(true);
    p.setVertResizable(false);
    // Switching the vertical flag off must leave the horizontal bit, 2, alone.
    EXPECT_EQ(p.m_uFlags, 2u);
    p.setHorzResizable(false);
    EXPECT_EQ(p.m_uFlags, 0u);
    p.setFixedTop(1);
    p.setFixedBottom(2);
    p.setFixedLeft(3);
    p.setFixedRight(4);
    p.setAlphaChannel(true);
    p.setNumAnimations(3);
    // Thirteen setters were called above, so each one notifies exactly once, also when it is
    // reached through the shorthand setHorizontalAnimation.
    EXPECT_EQ(p.calls, 13);
    EXPECT_EQ(p.effectiveFixedTop(), 0) << "borders of an axis that is not resizable count as 0";
    // Only the vertical axis is switched on: top and bottom take effect with the values stored
    // earlier, while left still counts as 0.
    p.setVertResizable(true);
    EXPECT_EQ(p.effectiveFixedTop(), 1);
    EXPECT_EQ(p.effectiveFixedBottom(), 2);
    EXPECT_EQ(p.effectiveFixedLeft(), 0);
}

TEST(Picture, ClipIsLimitedToThePictureAtAndBeyondTheOrigin)
{
    // Clips are relative to the origin, cut to the picture and never start below 0. With the
    // origin at (10, 5) a 100 x 50 picture has 90 x 45 left. With the origin at (-10, -5) the
    // picture itself starts at (10, 5) and ends at (110, 55).
    const struct {
        Point origin;
        Rect clip;
        Rect expected;
    } cases[] = {
        {{10, 5}, {-20, -20, 200, 200}, {0, 0, 90, 45}},
        {{-10, -5}, {-20, -20, 200, 200}, {10, 5, 110, 55}},
        {{0, 0}, {200, 0, 300, 10}, {0, 0, 0, 0}}, // misses the picture
        {{0, 0}, {5, 5, 5, 9}, {0, 0, 0, 0}},      // empty
        {{0, 0}, {10, 10, 20, 20}, {10, 10, 20, 20}},
        {{100, 0}, {0, 0, 10, 10}, {0, 0, 0, 0}}, // the origin lies at the right edge
    };
    for (const auto& c : cases) {
        Picture p;
        ASSERT_TRUE(p.setSize(100, 50, false));
        // The origin must be set first, as the clip is measured from it.
        p.setOrigin(c.origin);
        p.setClipRect(c.clip);
        // A clip that comes out empty still counts as clipping; treating it as no clip would show
        // the whole picture.
        EXPECT_TRUE(p.isClipping());
        EXPECT_EQ(p.getClipRect(), c.expected) << c.origin.x << "," << c.origin.y;
    }
}

TEST(Picture, ClipKeepsItsPixelsWhenTheOriginMoves)
{
    Picture p;
    ASSERT_TRUE(p.setSize(100, 50, false));
    // With the origin at zero this covers the picture's columns 10 to 30 and rows 10 to 20. Moving
    // the origin to (5, 2) keeps those pixels, so 5 and 2 are subtracted from the sides.
    p.setClipRect({10, 10, 30, 20});
    p.setOrigin({5, 2});
    EXPECT_EQ(p.getClipRect(), (Rect{5, 8, 25, 18}));
    // 10 - 20 would put the left side at -10; it is cut to 0, while the right side becomes 30 - 20
    // = 10.
    p.setOrigin({20, 0});
    EXPECT_EQ(p.getClipRect(), (Rect{0, 10, 10, 20})) << "the part left of the origin is cut";

    // Drops the clip but not the origin, and the rectangle goes back to the full picture without
    // being shifted by it.
    p.resetClipRect();
    EXPECT_EQ(p.getOrigin(), (Point{20, 0}));
    EXPECT_EQ(p.getClipRect(), (Rect{0, 0, 100, 50}));
    p.setOrigin({7, 7});
    EXPECT_FALSE(p.isClipping());
    EXPECT_EQ(p.getClipRect(), (Rect{0, 0, 100, 50})) << "without clipping only the origin moves";
}

TEST(Picture, ClipTest)
{
    // The offsets are the original left and top minus the clipped ones, and so are 0 or negative:
    // a left of -5 cut to 0 gives -5. For {50, 10, 10, 20} the sides are put in order, the 50 is
    // cut to 30, and the result is swapped back to {30, 10, 10, 20}. Hidden rectangles come back
    // all zero.
    const struct {
        Rect in;
        bool visible;
        Rect out;
        int dx, dy;
    } cases[] = {
        {{50, 10, 10, 20}, true, {30, 10, 10, 20}, 0, 0}, // swapped sides come back swapped
        {{-5, -3, 10, 10}, true, {0, 0, 10, 10}, -5, -3}, {{5, 5, 10, 10}, true, {5, 5, 10, 10}, 0, 0},
        {{20, 25, 40, 40}, true, {20, 25, 30, 30}, 0, 0}, {{10, -4, 0, 2}, true, {10, 0, 0, 2}, 0, -4},
        {{31, 0, 40, 10}, false, {0, 0, 0, 0}, 0, 0},     {{3, 3, 3, 9}, false, {0, 0, 0, 0}, 0, 0},
    };
    Picture p;
    ASSERT_TRUE(p.setSize(100, 100, false));
    p.setClipRect({0, 0, 30, 30});
    for (const auto& c : cases) {
        Rect r = c.in;
        // 99 is a value no case expects, so the offsets must be written even when they are 0 or
        // nothing is visible.
        int dx = 99, dy = 99;
        EXPECT_EQ(p.checkClipRect(r, &dx, &dy), c.visible) << c.in.left << "," << c.in.top;
        EXPECT_EQ(r, c.out) << c.in.left << "," << c.in.top;
        EXPECT_EQ(dx, c.dx) << c.in.left << "," << c.in.top;
        EXPECT_EQ(dy, c.dy) << c.in.left << "," << c.in.top;
        // The call changes its rectangle in place, so the second run, without offsets, needs a
        // fresh copy.
        Rect again = c.in;
        EXPECT_EQ(p.checkClipRect(again, nullptr, nullptr), c.visible);
    }
    // The clip lies wholly outside the 100 x 100 picture and is therefore cut to nothing.
    p.setClipRect({200, 200, 300, 300});
    Rect r{0, 0, 10, 10};
    EXPECT_FALSE(p.checkClipRect(r, nullptr, nullptr)) << "an empty clip hides everything";
}

// A 30 x 20 frame with borders L = R = 8, T = B = 4, filled with `alpha`.
void makeNinePart(Picture& p, unsigned frames, uint32_t alpha)
{
    // Frames are stacked one below the other, which is the default orientation. The borders leave
    // a centre of 14 x 12 pixels in each.
    ASSERT_TRUE(p.setSize(30, 20 * int(frames), false));
    std::fill(p.getData(), p.getData() + 30 * 20 * frames, alpha << 24);
    p.setAlphaChannel(true);
    p.setNumAnimations(frames);
    p.setVertResizable(true);
    p.setHorzResizable(true);
    p.setFixedLeft(8);
    p.setFixedRight(8);
    p.setFixedTop(4);
    p.setFixedBottom(4);
}

TEST(Picture, EmptyAreaFlags)
{
    {
        Picture p;
        makeNinePart(p, 3, 0);
        p.initEmptyAreaFlags();
        // One mask per frame with nine bits, one per part, where a set bit means that the part has
        // no visible pixel. 0x1FF is all nine.
        EXPECT_EQ(p.getEmptyAreaFlags(), (std::vector<uint32_t>{0x1FF, 0x1FF, 0x1FF}));
        p.setAlphaChannel(false);
        // The masks of the previous call must be dropped when the picture no longer qualifies, or
        // stale ones would go on hiding parts.
        p.initEmptyAreaFlags();
        EXPECT_TRUE(p.getEmptyAreaFlags().empty()) << "no alpha flag";
        p.setAlphaChannel(true);
        p.setVertResizable(false);
        p.setHorzResizable(false);
        p.initEmptyAreaFlags();
        EXPECT_TRUE(p.getEmptyAreaFlags().empty()) << "not resizable";
        p.setHorzResizable(true);
        // 15 + 15 uses up the whole frame width of 30.
        p.setFixedLeft(15);
        p.setFixedRight(15);
        p.initEmptyAreaFlags();
        EXPECT_TRUE(p.getEmptyAreaFlags().empty()) << "no centre";
    }
    // One visible pixel per case: (frame, x, y) and the mask of its frame.
    const struct {
        unsigned frame;
        int x, y;
        uint32_t mask;
    } pixels[] = {
        {0, 15, 10, 0x1EF}, {0, 0, 0, 0x1FE},   {0, 29, 19, 0x0FF}, {0, 8, 3, 0x1FD},
        {0, 22, 4, 0x1DF},  {0, 21, 16, 0x17F}, {1, 29, 10, 0x1DF}, {2, 0, 16, 0x1BF},
    };
    for (const auto& c : pixels) {
        Picture p;
        makeNinePart(p, 3, 0);
        // An alpha of 1, the smallest that is not 0, must already count as visible. For frame 2
        // the point (0, 16) is element (16 + 40) * 30 = 1680.
        p.getData()[c.x + (c.y + 20 * int(c.frame)) * 30] = 0x01000000;
        p.initEmptyAreaFlags();
        ASSERT_EQ(p.getEmptyAreaFlags().size(), 3u);
        // The frames without the pixel must keep all nine bits, which shows that each frame is
        // examined separately.
        for (unsigned k = 0; k < 3; ++k)
            EXPECT_EQ(p.getEmptyAreaFlags()[k], k == c.frame ? c.mask : 0x1FFu) << c.x << "," << c.y;
    }
    Picture opaque;
    makeNinePart(opaque, 1, 255);
    // With the horizontal axis off, the side borders count as 0 and their columns have no width.
    // Such parts are reported as empty, so only bits 1, 4 and 7 are clear: 0x1FF - 0x92 = 0x16D.
    opaque.setHorzResizable(false); // the whole width is the centre column
    opaque.initEmptyAreaFlags();
    EXPECT_EQ(opaque.getEmptyAreaFlags(), (std::vector<uint32_t>{0x16D}))
        << "only the centre column holds pixels";
}

TEST(PictureProperties, RecordLayout)
{
    MemoryStream out;
    out.getMemoryStorage().initGrowable(IStorage::eAccessReadWrite, 64, 0);
    EXPECT_TRUE(PictureProperties().write(out));
    // The default record is pinned byte by byte, with 1 at indexes 0 and 5 and 0 elsewhere. A
    // field that changes its place, width or default shows here even when write and read still
    // agree with each other.
    const std::vector<unsigned char> expected = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const auto* data = out.getMemoryStorage().getData();
    // Checked with ASSERT because the next line reads 33 bytes straight from the storage.
    ASSERT_EQ(out.getStorage()->getPos64(), 33);
    EXPECT_EQ(std::vector<unsigned char>(data, data + 33), expected);

    // The numbers all differ, so two fields read in the wrong order are noticed. -1 needs its sign
    // kept and 300 does not fit in one byte.
    PictureProperties written;
    written.m_bAlphaChannel = true;
    written.m_eOrientation = PictureProperties::eOrientationHorizontal;
    written.m_uNumAnimations = 7;
    written.m_uFlags = 3;
    written.m_iFixedTop = -1;
    written.m_iFixedBottom = 2;
    written.m_iFixedLeft = 300;
    written.m_iFixedRight = 4;
    MemoryStream again;
    again.getMemoryStorage().initGrowable(IStorage::eAccessReadWrite, 64, 0);
    written.write(again);
    // Writing leaves the position at the end of the record, so it must go back to the start before
    // the same stream is read.
    again.getStorage()->seek64(0, IStorage::eSeekSet);
    struct Counting : PictureProperties {
        void propertiesChanged() override { ++calls; }
        int calls = 0;
    } read;
    EXPECT_TRUE(read.read(again));
    // Reading notifies once for the whole record, not once for each field as the setters do.
    EXPECT_EQ(read.calls, 1);
    EXPECT_TRUE(read.m_bAlphaChannel);
    EXPECT_EQ(read.m_eOrientation, PictureProperties::eOrientationHorizontal);
    EXPECT_EQ(read.m_uNumAnimations, 7u);
    EXPECT_EQ(read.m_uFlags, 3u);
    EXPECT_EQ(read.m_iFixedTop, -1);
    EXPECT_EQ(read.m_iFixedBottom, 2);
    EXPECT_EQ(read.m_iFixedLeft, 300);
    EXPECT_EQ(read.m_iFixedRight, 4);
}

} // namespace
