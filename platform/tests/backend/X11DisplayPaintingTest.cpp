// Painting: the pixels a window presents reach the server exactly, over shared memory and without.
#include "backend/X11DisplayTestSupport.h"

#include <OrvoTesting/X11Screenshot.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace {

using namespace x11_test;

TEST_F(X11DisplayTest, PaintedPixelsReadBackExactly)
{
    withEachImageTransport([&](bool) {
        WindowPeer& peer = show({{{10, 10}, {256, 128}}, kTitled, 0, "Paint"});
        auto picture = [](int32_t x, int32_t y) {
            return 0xFF000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | 0x5A;
        };
        paint(peer, picture);
        peer.present({0, 0, 256, 128});
        // Only the presented part changes: a white square presented, the rest painted but not.
        paint(peer, [](int32_t, int32_t) { return 0xFFFFFFFFu; });
        const PixelRect square{100, 20, 110, 30};
        peer.present(square);
        settle();

        EXPECT_EQ(wrongPixels(
                      xwindow(peer), 256, 128,
                      [&](int32_t x, int32_t y) { return inside(square, x, y) ? 0xFFFFFFu : picture(x, y); }),
                  0);
        EXPECT_TRUE(orvo_test::writeScreenshot(m_driver, xwindow(peer),
                                               orvo_test::screenshotFolder() + "/x11-paint.png"));
    });
}

// The buffer painted anew right after a present, and presented again: the first picture is on the
// server where it alone was presented, the second where it was, both exactly. Painting before the
// server read the first would leave the second in its place or a mix of the two.
TEST_F(X11DisplayTest, PicturesPresentedInARowBothReachTheServer)
{
    withEachImageTransport([&](bool) {
        constexpr int32_t kWidth = 320, kHeight = 200;
        WindowPeer& peer = show({{{10, 10}, {kWidth, kHeight}}, kTitled, 0, "Twice"});
        auto picture = [](uint32_t seed, int32_t x, int32_t y) {
            const uint32_t red = (uint32_t(x) * 7 + seed * 40) & 0xFF,
                           green = (uint32_t(y) * 5 + seed * 90) & 0xFF;
            return 0xFF000000u | red << 16 | green << 8 | ((seed * 37 + 11) & 0xFF);
        };
        for (uint32_t round = 0; round < 4; ++round) {
            SCOPED_TRACE(round);
            const uint32_t first = 2 * round + 1, second = 2 * round + 2;
            paint(peer, [&](int32_t x, int32_t y) { return picture(first, x, y); });
            peer.present({0, 0, kWidth / 2, kHeight});
            paint(peer, [&](int32_t x, int32_t y) { return picture(second, x, y); });
            peer.present({kWidth / 2, 0, kWidth, kHeight});
            settle();

            EXPECT_EQ(wrongPixels(xwindow(peer), kWidth, kHeight,
                                  [&](int32_t x, int32_t y) {
                                      return picture(x < kWidth / 2 ? first : second, x, y);
                                  }),
                      0);
        }
    });
}

// The pages of the back buffer that hold pixels, as the kernel counts them.
size_t residentPages(const BackBuffer& buffer)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t length = buffer.pixels.size() * sizeof(uint32_t);
    std::vector<unsigned char> pages((length + page - 1) / page);
    if (mincore(const_cast<uint32_t*>(buffer.pixels.data()), length, pages.data()) != 0)
        return pages.size();
    return static_cast<size_t>(
        std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; }));
}

// Once the server has put a picture from the shared segment on the screen, the segment's memory
// goes back to the system; a part painted and presented after that shows beside the picture, both
// exactly, though the buffer no longer holds the rest.
TEST_F(X11DisplayTest, ShownPixelsGiveBackTheirMemoryAndAPartPaintedLaterShowsBesideThem)
{
    withEachImageTransport([&](bool shm) {
        constexpr int32_t kWidth = 300, kHeight = 160;
        WindowPeer& peer = show({{{10, 10}, {kWidth, kHeight}}, kTitled, 0, "Later"});
        auto picture = [](int32_t x, int32_t y) {
            return 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y) << 8 | 0xA5;
        };
        const BackBuffer& buffer = paint(peer, picture);
        peer.present({0, 0, kWidth, kHeight});
        if (shm) {
            EXPECT_TRUE(runUntil([&] { return residentPages(buffer) == 0; }));
        }
        settle();

        const PixelRect square{200, 90, 240, 130};
        paint(
            peer, [](int32_t, int32_t) { return 0xFF10E020u; }, square);
        peer.present(square);
        settle();

        EXPECT_EQ(wrongPixels(
                      xwindow(peer), kWidth, kHeight,
                      [&](int32_t x, int32_t y) { return inside(square, x, y) ? 0x10E020u : picture(x, y); }),
                  0);
    });
}

} // namespace
