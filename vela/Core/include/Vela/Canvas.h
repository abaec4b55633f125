#pragma once
// Canvas: the drawing surface of the widget library. Callers work in logical coordinates relative
// to a movable origin; the canvas converts to buffer pixels with its backing scale factor (each
// coordinate multiplied and rounded half away from zero). Colours are 0xAARRGGBB words with
// straight alpha. Widgets draw through their paint context, which cuts every operation to the
// region being repainted; the paint passes set the origin and clear. Drawing outside the clip
// rectangle or the buffer is cut off silently. Main thread only.
#include <string>

#include <Vela/DrawingTypes.h>
#include <Vosk/Point.h>
#include <Vosk/Rect.h>

namespace Orvo::Mirra {
class Font;
class Picture;
} // namespace Orvo::Mirra

namespace Orvo::Vela {

class LazyPicture;

class Canvas {
public:
    virtual ~Canvas() = default;

    // The buffer's alpha-channel property (matters where the buffer is used as a source).
    virtual void setAlphaChannel(bool alpha) = 0;
    virtual void resetClip() = 0;
    // Clips later drawing to the rectangle (relative to the origin).
    virtual void setClip(const Vosk::Rect& rect) = 0;
    virtual void resetOrigin() = 0;
    virtual void setOrigin(const Vosk::Point& origin) = 0;
    virtual Vosk::Point getOrigin() const = 0;
    // The logical size of the surface; a new size clears every pixel to 0.
    virtual void onSize(const Vosk::Point& size) = 0;
    // Stores the colour into every pixel, no blending, no clipping.
    virtual void clear(unsigned colour) = 0;
    virtual void setPixel(const Vosk::Point& point, unsigned colour) = 0;
    // A one-pixel line, anti-aliased and as wide as the scale at scales other than 1; the flag has
    // no effect.
    virtual void drawLine(const Vosk::Point& from, const Vosk::Point& to, unsigned colour, bool flag) = 0;
    // Lines of `length` from `start`, downward (rightward); at scales other than 1 the length is
    // multiplied by the integer part of the scale.
    virtual void drawLineV(const Vosk::Point& start, int length, unsigned colour) = 0;
    virtual void drawLineH(const Vosk::Point& start, int length, unsigned colour) = 0;
    virtual void drawLineAA(float x1, float y1, float x2, float y2, unsigned colour) = 0;
    // One-pixel outline of the rectangle.
    virtual void drawRect(const Vosk::Rect& rect, unsigned colour) = 0;
    // Blends the rectangle with the colour, clipped.
    virtual void fillRect(const Vosk::Rect& rect, unsigned colour) = 0;
    // Stores the colour into the rectangle, without blending; the clip rectangle is not consulted.
    virtual void setAreaColor(const Vosk::Rect& rect, unsigned colour) = 0;
    // Inverts the colour bits of the rectangle, alpha kept.
    virtual void invertArea(const Vosk::Rect& rect) = 0;
    // One animation frame at `position`; `source` selects a rectangle inside the frame. The lazy
    // form resolves the picture at the canvas's scale and draws nothing when it resolves to none;
    // its source rectangle is in the resolved picture's pixels.
    virtual void drawPicture(const Vosk::Point& position, const LazyPicture& picture, unsigned frame,
                             const Vosk::Rect* source, PictureCombineMode mode) = 0;
    virtual void drawPicture(const Vosk::Point& position, const Mirra::Picture& picture, unsigned frame,
                             const Vosk::Rect* source, PictureCombineMode mode) = 0;
    // One frame laid out over the target in nine parts (fixed borders kept, middle parts repeated).
    virtual void drawPictureStretched(const Vosk::Rect& target, const LazyPicture& picture, unsigned frame,
                                      const Vosk::Rect* source, PictureCombineMode mode) = 0;
    virtual void drawPictureStretched(const Vosk::Rect& target, const Mirra::Picture& picture, unsigned frame,
                                      const Vosk::Rect* source, PictureCombineMode mode) = 0;
    // Mixes the target's pixels toward the dye colour by mask alpha x dye alpha, the mask frame
    // laid out in nine parts; the destination alpha is kept. The lazy form's source rectangle is in
    // the resolved mask's pixels.
    virtual void dyeUsingStretchedAlphaMask(const Vosk::Rect& target, unsigned dye, const LazyPicture& mask,
                                            unsigned frame, const Vosk::Rect* source) = 0;
    virtual void dyeUsingStretchedAlphaMask(const Vosk::Rect& target, unsigned dye,
                                            const Mirra::Picture& mask, unsigned frame,
                                            const Vosk::Rect* source) = 0;
    // The text (up to its first NUL, lines split at line feeds) laid out in the rectangle.
    virtual void drawText(const std::string& text, const Vosk::Rect& rect, const Mirra::Font& font,
                          unsigned colour, eTextAlignment alignment, eTextRotation rotation) = 0;
    virtual void setBackingScaleFactor(float scale) = 0;
    virtual float getBackingScaleFactor() const = 0;
    // The drawing buffer.
    virtual const Mirra::Picture* getPicture() const = 0;
    virtual const unsigned* getRawData() const = 0;
};

} // namespace Orvo::Vela
