#pragma once
// Picture: the framework's raster picture. A block of 32-bit pixels with a size, a clip
// rectangle, a drawing origin and its PictureProperties (it is a picture with properties).
//
// Pixels are 0xAARRGGBB words in host (little-endian) order, so the bytes are B, G, R, A; alpha is
// straight, not premultiplied. Rows run top-down and the stride is exactly the width: pixel (x, y)
// is getData()[x + y * getWidth()].
//
// Coordinates given to the drawing and compositing operations are origin coordinates: (x, y) is
// pixel (x + origin.x, y + origin.y). The clip rectangle is held in origin coordinates, never
// reaches left of or above the origin and, while clipping is on, limits every clipped operation.
// Operations whose names end in UC test nothing; the caller keeps every pixel inside the picture.
//
// A picture owns its pixel block and belongs to the main thread; nothing locks.
#include <Mirra/PictureProperties.h>

#include <Vosk/Point.h>
#include <Vosk/Rect.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Orvo::Mirra {

namespace PictureCombinerFunctors {
struct CopySource;
struct BlendUsingAlpha;
} // namespace PictureCombinerFunctors

class Picture : public PictureProperties {
public:
    // The largest width and height a picture accepts; larger sizes are refused by reallocData,
    // so a block is never smaller than the pixels written into it.
    static constexpr int kMaxSide = 16384;

    // Bits of an empty-area mask: bit (3 * band + column), bands top, middle, bottom, columns
    // left, centre, right. A set bit means every pixel of that region has alpha 0.
    enum : uint32_t { eAllAreasEmpty = 0x1FF, eCentreArea = 1u << 4 };

    // Empty: no pixel block, 0 x 0, clipping off with the clip (0, 0, 0, 0), origin (0, 0).
    Picture() = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture() override;

    // Makes the block hold width x height pixels; the recorded size does not change. A block of
    // the same byte size is kept; a larger one, or any other with `force`, is allocated anew
    // (uninitialised); a smaller size without `force` keeps the larger block. False, with nothing
    // changed, when no block exists and none is needed, and for negative sizes or sizes above
    // kMaxSide. Allocation failure throws std::bad_alloc.
    virtual bool reallocData(int width, int height, bool force);

    // reallocData, then on success the new size with origin (0, 0), clipping off and the clip
    // (0, 0, width, height). Pixels are neither kept nor cleared.
    bool setSize(int width, int height, bool force);

    int getWidth() const { return m_iWidth; }
    int getHeight() const { return m_iHeight; }
    uint32_t* getData() { return m_pData; }
    const uint32_t* getData() const { return m_pData; }
    // Bytes of the pixel block; 0 without one.
    uint32_t getAllocatedSize() const { return m_uAllocatedSize; }

    // The size of one animation frame: the frames divide the height (orientation 1) or the width
    // (any other) by max(frame count, 1), rounding down.
    int getAnimationWidth() const;
    int getAnimationHeight() const;
    // max(frame count, 1).
    unsigned getAnimationCount() const { return m_uNumAnimations > 1 ? m_uNumAnimations : 1; }

    // Sets the clip to `rect` (origin coordinates) intersected with the picture's area at or
    // right of and below the origin, (0, 0, 0, 0) when they miss, and switches clipping on: an
    // empty clip suppresses every clipped operation.
    void setClipRect(const Vosk::Rect& rect);
    // Clipping off, the clip (0, 0, width, height); the origin stays.
    void resetClipRect();
    // While clipping is on the clip keeps its place on the pixels (moved and set again).
    void setOrigin(const Vosk::Point& origin);
    const Vosk::Point& getOrigin() const { return m_ptOrigin; }
    bool isClipping() const { return m_bClipping; }
    const Vosk::Rect& getClipRect() const { return m_rectClip; }

    // Clips `rect` (whose sides may be given swapped) against the clip rectangle, whether or not
    // clipping is on. False, with rect (0, 0, 0, 0), when nothing is left. Otherwise rect is the
    // clipped rectangle with its sides swapped back, and *dx, *dy (either may be null) are the
    // amounts cut off at the left and top as numbers <= 0, for callers to subtract from their
    // source position.
    bool checkClipRect(Vosk::Rect& rect, int* dx, int* dy) const;

    // Recomputes one empty-area mask per animation frame from the pixels and properties; none
    // without pixels, without the alpha flag, when neither axis is resizable or when the fixed
    // borders leave no centre. Later drawing does not update them.
    void initEmptyAreaFlags();
    const std::vector<uint32_t>& getEmptyAreaFlags() const { return m_collEmptyAreaFlags; }

    // The cheaper legacy integer mix in place of the alpha over; off unless set.
    void setUseLegacyAlphaCompositing(bool legacy) { m_bLegacyAlphaCompositing = legacy; }
    bool getUseLegacyAlphaCompositing() const { return m_bLegacyAlphaCompositing; }

    // ---- Compositing (PictureCombiner.h) ----------------------------------------------------------
    // F is PictureCombinerFunctors::CopySource or BlendUsingAlpha.

    // One frame of `source` at (x, y), clipped; see PictureCombiner::combineApplySourceAnimations.
    template <class F>
    void putPicture(int x, int y, const Picture& source, unsigned frame, const Vosk::Rect* sourceRect);
    // One frame of `source` laid out in nine parts over `destination`, limited to `clip` when
    // given; see PictureCombiner::combineStretchedApplySourceAnimation.
    template <class F>
    void putStretched(const Vosk::Rect& destination, const Picture& source, unsigned frame,
                      const Vosk::Rect* clip);

    // Source rectangle (sx, sy, w, h) onto (x, y, w, h), unclipped: copied row by row when the
    // source has no alpha flag, else put over the destination (in legacy mode, when either
    // picture has it, mixed per pixel).
    void copyAreaUC(int x, int y, int w, int h, const Picture& source, int sx, int sy);
    // Blends one pixel, unclipped: alpha 255 stores; otherwise the straight-alpha over divided by
    // the resulting alpha, rounded (legacy mode: an integer mix that clears the alpha byte).
    void setPixelUC(int x, int y, uint32_t colour);

    // ---- Drawing primitives ------------------------------------------------------------------------
    // One colour, 0xAARRGGBB. Runs (lines and fills) store an opaque colour, draw nothing for alpha
    // 0 and put a translucent one over the pixels (legacy mode: an integer mix that clears the
    // alpha byte). The clipped forms keep to the clip rectangle while clipping is on; the UC forms
    // test nothing. A length, width or height of 0 or less draws nothing.

    // Every pixel of the block, ignoring clip and origin; no blending.
    void clear(uint32_t colour);
    // Pixels (x ... x + length - 1, y), and (x, y ... y + length - 1).
    void drawLineH(int x, int y, int length, uint32_t colour);
    void drawLineV(int x, int y, int length, uint32_t colour);
    void drawLineHUC(int x, int y, int length, uint32_t colour);
    void drawLineVUC(int x, int y, int length, uint32_t colour);
    // Bresenham line from (x1, y1) towards (x2, y2), the end point left out so that joined lines
    // do not overlap; each pixel blended with setPixelUC. Kept to the clip rectangle while
    // clipping is on, else to the picture.
    void drawLine(int x1, int y1, int x2, int y2, uint32_t colour);
    void drawLineUC(int x1, int y1, int x2, int y2, uint32_t colour);
    // Anti-aliased line between points given in fractions of a pixel; coverage scaled by the
    // colour's alpha, each pixel blended with setPixelUC; kept as drawLine is.
    void drawLineAA(float x1, float y1, float x2, float y2, uint32_t colour);
    // One-pixel outline of (x, y, w, h); sides the clip cuts are left out, no pixel drawn twice.
    void drawRectangle(int x, int y, int w, int h, uint32_t colour);
    void fillArea(int x, int y, int w, int h, uint32_t colour);
    void fillAreaUC(int x, int y, int w, int h, uint32_t colour);
    // Flips the colour bits of every pixel of (x, y, w, h); alpha stays.
    void invertArea(int x, int y, int w, int h);
    // Stores the colour into the rectangle (origin applied), no blending and no clipping.
    void setAreaColor(const Vosk::Rect& rect, uint32_t colour);

    // Pixel (x, y) in origin coordinates, unchecked.
    uint32_t* pixelAt(int x, int y)
    {
        return m_pData + (ptrdiff_t(y) + m_ptOrigin.y) * m_iWidth + (ptrdiff_t(x) + m_ptOrigin.x);
    }
    const uint32_t* pixelAt(int x, int y) const
    {
        return m_pData + (ptrdiff_t(y) + m_ptOrigin.y) * m_iWidth + (ptrdiff_t(x) + m_ptOrigin.x);
    }

    // ---- Picture files -----------------------------------------------------------------------------
    // Each reader decodes one format from the stream's position into the picture:
    // it sizes the picture as setSize does (forced), writes every pixel and sets or clears the
    // alpha flag as it says. It answers false for data of another format, for data it cannot
    // decode, for files that end early and for sizes above kMaxSide; the picture may then have
    // been resized and its pixels are unspecified. The orientation argument has no effect.
    //
    // readDetect tries PNG, JPEG and TGA in turn, seeking the storage back to where it started
    // before each further try (no rewinding on a stream without storage).
    bool readDetect(Vosk::Stream& stream, eOrientation orientation, bool detectAlpha);

    // Every colour type, 16-bit samples stripped, interlaced or not. With detectAlpha, the alpha
    // flag tells whether a palette or alpha picture has a pixel below 255; otherwise, and for grey
    // and RGB pictures (even with a transparency chunk), it is cleared.
    bool readPNG(Vosk::Stream& stream, eOrientation orientation, bool detectAlpha);
    // Grey, YCbCr, RGB, CMYK and YCCK; RGB, CMYK and YCCK pictures with a complete embedded ICC
    // profile are converted to sRGB, the others taken as they are. Every pixel is opaque; with
    // detectAlpha the alpha flag is cleared, otherwise left as it was.
    bool readJPG(Vosk::Stream& stream, eOrientation orientation, bool detectAlpha);
    // Uncompressed (type 2) and run-length (type 10) true colour of 16, 24 or 32 bits, bottom-up
    // or top-down, multi-byte values in the stream's byte order. With detectAlpha the flag tells
    // whether a pixel is not opaque (16 bits: whether a word is 0, the transparent pixel);
    // otherwise it is left as it was. Data that ends early leaves the picture empty (0 x 0).
    bool readTGA(Vosk::Stream& stream, eOrientation orientation, bool detectAlpha);

    // ---- Scaled copies -----------------------------------------------------------------------------
    // Scaling method of cloneAndScale: 0 smooth resampling, every other value nearest neighbour.
    enum Sampling : int { eSamplingSmooth = 0, eSamplingNearest = 1 };
    // A new picture, owned by the caller, of this one's size times `factor` (each side rounded to
    // the nearest, halves away from zero), into which the whole of this picture is scaled; origin
    // and clip are ignored. It takes the alpha flag, orientation, frame count and resize flags,
    // and the fixed borders times `factor`, rounded alike; it has no empty-area masks and legacy
    // compositing off. A size that rounds to no pixel, or lies above kMaxSide, leaves it without
    // pixels (0 x 0). Nearest neighbour takes for each pixel the source pixel that holds its
    // centre mapped back; smooth scaling filters the four channels alike.
    std::unique_ptr<Picture> cloneAndScale(float factor, Sampling sampling) const;

private:
    std::unique_ptr<uint8_t[]> m_pMemory;
    uint32_t* m_pData = nullptr;
    int32_t m_iWidth = 0;
    int32_t m_iHeight = 0;
    uint32_t m_uAllocatedSize = 0;
    uint32_t m_uDataOffset = 0;
    bool m_bLegacyAlphaCompositing = false;
    bool m_bClipping = false;
    Vosk::Rect m_rectClip;
    Vosk::Point m_ptOrigin;
    std::vector<uint32_t> m_collEmptyAreaFlags;
};

namespace PICTURE_DETAIL {
// The stepping of drawLine for a line not wholly inside the bounds (the clip while clipping is
// on, else the picture): plots the pixels of the same unclipped line that lie inside, and stops
// once the line has passed xEnd or yEnd on an axis whose flag says it leaves the bounds there.
// The seventh and eighth arguments are not used.
void drawLineBresenham(Picture& picture, int x1, int y1, int x2, int y2, uint32_t colour, int, int, int xEnd,
                       int yEnd, bool xEndCut, bool yEndCut);
} // namespace PICTURE_DETAIL

namespace PictureSCALAR {
// A translucent colour over h rows of w pixels from `first`, rows `stride` pixels apart: the
// over, or in legacy mode the integer mix.
void fillAreaTransparent(uint32_t* first, uint32_t colour, int w, int h, int stride, bool legacy);
} // namespace PictureSCALAR

} // namespace Orvo::Mirra
