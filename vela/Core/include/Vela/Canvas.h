#pragma once
// Canvas: the drawing surface of the widget library. Callers work in logical coordinates relative
// to a movable origin; the canvas converts to buffer pixels with its backing scale factor. Colours
// are 0xAARRGGBB words with straight alpha. The widgets draw through their paint context, which cuts
// every operation to the region being repainted; the paint passes set the origin and clear.
// Main thread only.
#include <Vosk/Point.h>
#include <Vosk/Rect.h>

namespace Orvo::Mirra {
class Picture;
}

namespace Orvo::Vela {

class Canvas {
public:
    virtual ~Canvas() = default;

    virtual void resetClip() = 0;
    // Clips later drawing to the rectangle (relative to the origin).
    virtual void setClip(const Vosk::Rect& rect) = 0;
    virtual void resetOrigin() = 0;
    virtual void setOrigin(const Vosk::Point& origin) = 0;
    virtual Vosk::Point getOrigin() const = 0;
    // The logical size of the surface; a new size clears every pixel to 0.
    virtual void onSize(const Vosk::Point& size) = 0;
    virtual void clear(unsigned colour) = 0;
    // Blends the rectangle (relative to the origin) with the colour, clipped.
    virtual void fillRect(const Vosk::Rect& rect, unsigned colour) = 0;
    // Stores the colour into the rectangle (relative to the origin), without blending.
    virtual void setAreaColor(const Vosk::Rect& rect, unsigned colour) = 0;
    virtual void setBackingScaleFactor(float scale) = 0;
    virtual float getBackingScaleFactor() const = 0;
    // The drawing buffer.
    virtual const Mirra::Picture* getPicture() const = 0;
    virtual const unsigned* getRawData() const = 0;
};

} // namespace Orvo::Vela
