// The software context: drawing images into 32-bit pixels through the CTM and the clip.
#include <CoreGraphics/CoreGraphics.h>
#include <OrvoPlatform/QuartzMouse.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Alpha first in a little-endian 32-bit word, so a pixel reads as 0xAARRGGBB in a uint32_t.
constexpr uint32_t kPremultipliedLittle = kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst;

// A context over w by h pixels of its own, cleared to `background`.
struct Canvas {
    Canvas(int w, int h, uint32_t background = 0xFF000000)
        : width(w), height(h), pixels(static_cast<size_t>(w * h), background)
    {
        space = CGColorSpaceCreateDeviceRGB();
        // The context draws straight into `pixels`, in rows of w * 4 bytes without padding, so the
        // vector must not be resized while the context exists.
        context = CGBitmapContextCreate(pixels.data(), w, h, 8, w * 4, space, kPremultipliedLittle);
    }
    ~Canvas()
    {
        // Runs before the members are destroyed, so the context is released while its pixel memory
        // is still there.
        CGContextRelease(context);
        CGColorSpaceRelease(space);
    }
    // Row 0 is the first in memory and the top of the picture, whereas y in the context's default
    // space runs upward from the bottom.
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }

    int width;
    int height;
    std::vector<uint32_t> pixels;
    CGColorSpaceRef space = nullptr;
    CGContextRef context = nullptr;
};

// An image over the caller's pixels (not copied).
struct Image {
    Image(int w, int h, std::vector<uint32_t> px, CGBitmapInfo info) : pixels(std::move(px))
    {
        // No release callback is given: the vector stays the owner, and must outlive both the
        // provider and the image.
        provider = CGDataProviderCreateWithData(nullptr, pixels.data(), pixels.size() * 4, nullptr);
        image = CGImageCreate(w, h, 8, 32, w * 4, nullptr, info, provider, nullptr, false,
                              kCGRenderingIntentDefault);
    }
    ~Image()
    {
        CGImageRelease(image);
        CGDataProviderRelease(provider);
    }
    std::vector<uint32_t> pixels;
    CGDataProviderRef provider = nullptr;
    CGImageRef image = nullptr;
};

// A 2 by 2 image: red, green on the first row; blue, white on the second.
std::vector<uint32_t> quad()
{
    return {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
}

} // namespace

TEST(QuartzContext, ImageFirstRowIsDrawnAtTheTopOfItsRectangle)
{
    Canvas canvas(2, 2);
    Image image(2, 2, quad(), kCGBitmapByteOrder32Little | kCGImageAlphaNoneSkipFirst);
    // With the untouched transform the rectangle's upper edge is at y = 2, which is memory row 0,
    // so the pixels come out in the order `quad` lists them.
    CGContextDrawImage(canvas.context, CGRectMake(0, 0, 2, 2), image.image);
    EXPECT_EQ(canvas.at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(canvas.at(1, 0), 0xFF00FF00u);
    EXPECT_EQ(canvas.at(0, 1), 0xFF0000FFu);
    EXPECT_EQ(canvas.at(1, 1), 0xFFFFFFFFu);
}

TEST(QuartzContext, FlippedSpaceWithTheImageFlippedBackIsUpright)
{
    // What a flipped view does, and then what a picture copy into it does.
    Canvas canvas(4, 4);
    Image image(2, 2, quad(), kCGBitmapByteOrder32Little | kCGImageAlphaNoneSkipFirst);
    // Together with the scale this maps y to 4 - y, so that y = 0 is the top edge of the canvas.
    CGContextTranslateCTM(canvas.context, 0, 4);
    CGContextScaleCTM(canvas.context, 1, -1);
    CGContextSaveGState(canvas.context);
    // The second flip maps y to 2 - y within the first, giving 4 - (2 - y) = y + 2. The rectangle
    // from 0 to 2 lands at 2 to 4 from the bottom, which is the top two rows, the right way up.
    CGContextTranslateCTM(canvas.context, 0, 2);
    CGContextScaleCTM(canvas.context, 1, -1);
    CGContextDrawImage(canvas.context, CGRectMake(0, 0, 2, 2), image.image);
    CGContextRestoreGState(canvas.context);
    EXPECT_EQ(canvas.at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(canvas.at(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.at(2, 2), 0xFF000000u) << "outside the image's rectangle";
}

TEST(QuartzContext, ScalesByNearestNeighbourAndClips)
{
    Canvas canvas(4, 4);
    Image image(2, 2, quad(), kCGBitmapByteOrder32Little | kCGImageAlphaNoneSkipFirst);
    // Leaves out column 0 and keeps columns 1 to 3 over the full height.
    CGContextClipToRect(canvas.context, CGRectMake(1, 0, 3, 4));
    CGContextDrawImage(canvas.context, CGRectMake(0, 0, 4, 4), image.image);
    EXPECT_EQ(canvas.at(0, 0), 0xFF000000u) << "clipped";
    // Each source pixel covers a 2 by 2 block: column 1 still shows source column 0, while (2, 1)
    // falls in source column 1, row 0, which is green.
    EXPECT_EQ(canvas.at(1, 0), 0xFFFF0000u);
    EXPECT_EQ(canvas.at(2, 1), 0xFF00FF00u);
    EXPECT_EQ(canvas.at(3, 3), 0xFFFFFFFFu);
    // The transform is untouched, so the box comes back as the rectangle that was set.
    const CGRect clip = CGContextGetClipBoundingBox(canvas.context);
    EXPECT_EQ(clip.origin.x, 1);
    EXPECT_EQ(clip.size.width, 3);
}

TEST(QuartzContext, RestoreRemovesTheClip)
{
    Canvas canvas(2, 1);
    Image image(1, 1, {0xFF112233}, kCGBitmapByteOrder32Little | kCGImageAlphaNoneSkipFirst);
    CGContextSaveGState(canvas.context);
    CGContextClipToRect(canvas.context, CGRectMake(0, 0, 1, 1));
    CGContextRestoreGState(canvas.context);
    // The single pixel is stretched over both columns; column 1 is the one the removed clip would
    // have kept black.
    CGContextDrawImage(canvas.context, CGRectMake(0, 0, 2, 1), image.image);
    EXPECT_EQ(canvas.at(1, 0), 0xFF112233u);
}

TEST(QuartzContext, AlphaFormatsCompositeSourceOver)
{
    struct Case {
        CGImageAlphaInfo alpha;
        uint32_t source;
        // For 0x80FF0000, red becomes 0xFF * 0x80 / 0xFF = 0x80, black adds nothing, and alpha is
        // 0x80 plus the background's remaining 0x7F, which is 0xFF. The premultiplied case already
        // holds 0x80 in red and must not be scaled again.
        uint32_t expected; // over an opaque black background
    };
    const Case cases[] = {
        {kCGImageAlphaNoneSkipFirst, 0x00FF0000, 0xFFFF0000}, // padding byte ignored
        {kCGImageAlphaFirst, 0x80FF0000, 0xFF800000},         // straight alpha is premultiplied
        {kCGImageAlphaPremultipliedFirst, 0x80800000, 0xFF800000},
        {kCGImageAlphaFirst, 0x00FFFFFF, 0xFF000000}, // fully transparent leaves the background
    };
    for (const Case& c : cases) {
        // A new canvas for each case, since the result depends on what is already in the pixel.
        Canvas canvas(1, 1);
        Image image(1, 1, {c.source}, kCGBitmapByteOrder32Little | c.alpha);
        ASSERT_NE(image.image, nullptr);
        CGContextDrawImage(canvas.context, CGRectMake(0, 0, 1, 1), image.image);
        EXPECT_EQ(canvas.at(0, 0), c.expected) << std::hex << c.source << " alpha " << c.alpha;
    }
}

TEST(QuartzContext, ImageReadsTheCallersMemoryInPlace)
{
    Canvas canvas(1, 1);
    Image image(1, 1, {0xFF000001}, kCGBitmapByteOrder32Little | kCGImageAlphaNoneSkipFirst);
    // Changed after the image was created, so a copy taken at creation would still draw 0x01 in
    // blue instead of 0xAA.
    image.pixels[0] = 0xFF0000AA;
    CGContextDrawImage(canvas.context, CGRectMake(0, 0, 1, 1), image.image);
    EXPECT_EQ(canvas.at(0, 0), 0xFF0000AAu);
}

TEST(QuartzContext, UnsupportedImagesAreRefused)
{
    // Four pixels are 16 bytes, exactly two rows of 8, so the first two refusals are not caused by
    // a lack of data.
    std::vector<uint32_t> pixels(4);
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, pixels.data(), 16, nullptr);
    const CGBitmapInfo little = kCGBitmapByteOrder32Little | kCGImageAlphaFirst;
    // Size and row length fit here, so it is the pixel format that is refused.
    EXPECT_EQ(CGImageCreate(2, 2, 8, 32, 8, nullptr, kCGImageAlphaLast, provider, nullptr, false, 0),
              nullptr);
    // Two pixels of 32 bits need 8 bytes a row and 4 are given.
    EXPECT_EQ(CGImageCreate(2, 2, 8, 32, 4, nullptr, little, provider, nullptr, false, 0), nullptr)
        << "rows shorter than the width";
    // Three rows of 8 bytes need 24 and the provider has 16.
    EXPECT_EQ(CGImageCreate(2, 3, 8, 32, 8, nullptr, little, provider, nullptr, false, 0), nullptr)
        << "more rows than the provider holds";
    CGDataProviderRelease(provider);
}

TEST(QuartzContext, MouseDeltaAccumulatesUntilRead)
{
    int32_t dx = 0, dy = 0;
    // The total is shared by the whole process, so this read discards whatever came before.
    CGGetLastMouseDelta(&dx, &dy);
    orvo::platform::quartz::addMouseDelta(2.5, -1);
    // The NaN is left out of the vertical sum, which stays at -1, while the horizontal part of the
    // same call still counts: 2.5 + 1 = 3.5, read as 3.
    orvo::platform::quartz::addMouseDelta(1, NAN);
    CGGetLastMouseDelta(&dx, &dy);
    EXPECT_EQ(dx, 3);
    EXPECT_EQ(dy, -1);
    CGGetLastMouseDelta(&dx, &dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    EXPECT_EQ(CGAssociateMouseAndMouseCursorPosition(false), kCGErrorSuccess);
    EXPECT_FALSE(orvo::platform::quartz::isMouseAssociated());
    // Process-wide state, put back for the tests that follow.
    CGAssociateMouseAndMouseCursorPosition(true);
}
