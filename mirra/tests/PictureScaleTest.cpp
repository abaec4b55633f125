// Scaled copies of pictures: sizes and borders, what is copied and what is not, and the pixels of
// both sampling methods.
#include <Mirra/Picture.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Orvo::Mirra::Picture;

// A picture whose pixel (x, y) holds x in its blue byte and y in its green byte.
std::unique_ptr<Picture> coordinates(int width, int height)
{
    auto p = std::make_unique<Picture>();
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    EXPECT_TRUE(p->setSize(width, height, true));
    // Each pixel names its own place: (2, 1) holds 0xFF000102. Sides up to 256 keep the two bytes
    // apart.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p->getData()[y * width + x] = 0xFF000000u | uint32_t(y) << 8 | uint32_t(x);
    return p;
}

TEST(PictureScale, SizesAndBordersRoundHalvesAwayFromZero)
{
    auto src = coordinates(15, 7);
    src->setVertResizable(true);
    src->setHorzResizable(true);
    src->setFixedTop(3);
    src->setFixedBottom(3);
    src->setFixedLeft(2);
    src->setFixedRight(2);
    // With 0.3 the width 4.5 goes up to 5 and the height 2.1 down to 2, while the borders 0.9 and
    // 0.6 both become 1. Sizes and borders are rounded separately, each from its own product.
    const struct {
        float factor;
        int width, height, top, left;
    } cases[] = {
        {2.0f, 30, 14, 6, 4},
        {0.5f, 8, 4, 2, 1}, // 7.5, 3.5 and the border 1.5 round up
        {1.0f, 15, 7, 3, 2},
        {0.3f, 5, 2, 1, 1},
    };
    for (const auto& c : cases)
        for (auto sampling : {Picture::eSamplingSmooth, Picture::eSamplingNearest}) {
            const std::unique_ptr<Picture> copy = src->cloneAndScale(c.factor, sampling);
            EXPECT_EQ(copy->getWidth(), c.width) << c.factor;
            EXPECT_EQ(copy->getHeight(), c.height) << c.factor;
            // The block fits the copy exactly: at factor 0.5 it is 8 * 4 * 4 = 128 bytes.
            EXPECT_EQ(copy->getAllocatedSize(), uint32_t(c.width * c.height * 4));
            EXPECT_EQ(copy->m_iFixedTop, c.top);
            EXPECT_EQ(copy->m_iFixedBottom, c.top);
            EXPECT_EQ(copy->m_iFixedLeft, c.left);
            EXPECT_EQ(copy->m_iFixedRight, c.left);
        }
}

TEST(PictureScale, CopyTakesThePropertiesButNotMasksOriginOrClip)
{
    // Every property here is moved off its default, so that the checks on the copy can tell a
    // value that was taken over from one that was left alone.
    auto src = coordinates(9, 6);
    src->setAlphaChannel(true);
    src->setHorizontalAnimation(true);
    src->setNumAnimations(3);
    src->setHorzResizable(true);
    src->getData()[4] = 0; // transparent pixels somewhere, so the masks are not all zero
    // Masks are built only for a picture with the alpha flag and a resizable axis, so this has to
    // follow those setters.
    src->initEmptyAreaFlags();
    // Guards the later check: a source without masks would make their absence in the copy prove
    // nothing.
    ASSERT_FALSE(src->getEmptyAreaFlags().empty());
    src->setUseLegacyAlphaCompositing(true);
    // The origin comes before the clip because a clip rectangle is given relative to it.
    src->setOrigin({2, 1});
    src->setClipRect({0, 0, 3, 3});

    const std::unique_ptr<Picture> copy = src->cloneAndScale(2.0f, Picture::eSamplingNearest);
    EXPECT_TRUE(copy->m_bAlphaChannel);
    EXPECT_EQ(copy->m_eOrientation, Picture::eOrientationHorizontal);
    EXPECT_EQ(copy->m_uNumAnimations, 3u);
    EXPECT_EQ(copy->m_uFlags, uint32_t(Picture::eHorzResizable));
    EXPECT_TRUE(copy->getEmptyAreaFlags().empty());
    EXPECT_FALSE(copy->getUseLegacyAlphaCompositing());
    EXPECT_EQ(copy->getOrigin(), Orvo::Vosk::Point());
    EXPECT_FALSE(copy->isClipping());
    EXPECT_EQ(copy->getClipRect(), (Orvo::Vosk::Rect{0, 0, 18, 12}));
    // The whole source is scaled, whatever its origin and clip.
    EXPECT_EQ(copy->getData()[0], src->getData()[0]);
    EXPECT_EQ(copy->getData()[18 * 12 - 1], src->getData()[9 * 6 - 1]);
}

TEST(PictureScale, SizesThatRoundToNothingOrPassTheLimitGiveNoPixels)
{
    auto src = coordinates(4, 4);
    // 4 x 8192.1 is 32770 a side: 4 x 32770 x 32770 bytes would wrap in 32 bits to half a megabyte.
    for (float factor : {0.1f, 0.0f, -1.0f, 8192.1f, 1e30f})
        for (auto sampling : {Picture::eSamplingSmooth, Picture::eSamplingNearest}) {
            // Failure is reported by an empty picture, not by a null pointer, so the result can be
            // used without a test.
            const std::unique_ptr<Picture> copy = src->cloneAndScale(factor, sampling);
            EXPECT_EQ(copy->getWidth(), 0) << factor;
            EXPECT_EQ(copy->getHeight(), 0) << factor;
            EXPECT_EQ(copy->getData(), nullptr) << factor;
        }
    // A source without pixels gives an empty copy at a factor that is otherwise fine.
    Picture empty;
    EXPECT_EQ(empty.cloneAndScale(2.0f, Picture::eSamplingSmooth)->getData(), nullptr);
}

TEST(PictureScale, NearestNeighbourDoublingRepeatsEachPixelInATwoByTwoBlock)
{
    auto src = coordinates(5, 3);
    const std::unique_ptr<Picture> copy = src->cloneAndScale(2.0f, Picture::eSamplingNearest);
    // Integer division finds the source: pixel (7, 5) of the copy comes from (3, 2). As all source
    // pixels differ, a shift by one shows at once.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(copy->getData()[y * 10 + x], src->getData()[(y / 2) * 5 + x / 2]) << x << "," << y;
}

TEST(PictureScale, SmoothScalingKeepsFlatAreasAndAveragesFineDetail)
{
    Picture flat;
    ASSERT_TRUE(flat.setSize(6, 4, true));
    // The four channels differ, so mixing them up is noticed, and the half-transparent alpha must
    // not darken the colours. Exact equality at all 54 pixels, edges included, requires the
    // sampling weights to add up to one.
    std::fill(flat.getData(), flat.getData() + 24, 0x80336699u);
    const std::unique_ptr<Picture> bigger = flat.cloneAndScale(1.5f, Picture::eSamplingSmooth);
    ASSERT_EQ(bigger->getWidth(), 9);
    for (int i = 0; i < 9 * 6; ++i)
        ASSERT_EQ(bigger->getData()[i], 0x80336699u) << i;

    // Halving a one-pixel checkerboard gives grey in every channel, where nearest picks a colour.
    Picture board;
    ASSERT_TRUE(board.setSize(16, 16, true));
    // Column plus row decides the colour, so every 2 x 2 block holds two white and two clear
    // pixels.
    for (int i = 0; i < 256; ++i)
        board.getData()[i] = (i % 16 + i / 16) % 2 ? 0xFFFFFFFFu : 0x00000000u;
    const std::unique_ptr<Picture> smooth = board.cloneAndScale(0.5f, Picture::eSamplingSmooth);
    const std::unique_ptr<Picture> nearest = board.cloneAndScale(0.5f, Picture::eSamplingNearest);
    // Only the inner 4 x 4 of the 8 x 8 copy is compared, away from the edges.
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x) {
            // The mean of the block is 127.5; a tolerance of 2 leaves room for rounding. Nearest
            // sampling must return one of the two source values unblended.
            EXPECT_NEAR(int(smooth->getData()[y * 8 + x] >> 24), 128, 2);
            EXPECT_TRUE(nearest->getData()[y * 8 + x] == 0 || nearest->getData()[y * 8 + x] == 0xFFFFFFFFu);
        }
}

} // namespace
