#pragma once
// BackgroundDrawingCanvas: the canvas over an off-screen picture, which the window copies to the
// screen. Logical coordinates become buffer pixels by the backing scale factor, each coordinate
// rounded half away from zero. A resize or a scale change reallocates the buffer and clears it to
// transparent black, so the whole surface must be repainted afterwards.
//
// At scale 1 lines go through the picture's own line routines; at other scales they are stroked
// anti-aliased, as wide as the scale, and blended like every other pixel of the picture
// (straight-alpha over), inside the clip rectangle. Main thread only.
#include <memory>

#include <Mirra/Picture.h>
#include <Vela/Canvas.h>

namespace Orvo::Vela {

class BackgroundDrawingCanvas : public Canvas {
public:
    // The drawing buffer.
    class BGDrawBuffer : public Mirra::Picture {
    public:
        ~BGDrawBuffer() override = default;
    };

    BackgroundDrawingCanvas();
    ~BackgroundDrawingCanvas() override;

    void setAlphaChannel(bool alpha) override;
    void resetClip() override;
    void setClip(const Vosk::Rect& rect) override;
    void resetOrigin() override;
    void setOrigin(const Vosk::Point& origin) override;
    Vosk::Point getOrigin() const override;
    void onSize(const Vosk::Point& size) override;
    void clear(unsigned colour) override;
    void setPixel(const Vosk::Point& point, unsigned colour) override;
    void drawLine(const Vosk::Point& from, const Vosk::Point& to, unsigned colour, bool flag) override;
    void drawLineV(const Vosk::Point& start, int length, unsigned colour) override;
    void drawLineH(const Vosk::Point& start, int length, unsigned colour) override;
    void drawLineAA(float x1, float y1, float x2, float y2, unsigned colour) override;
    void drawRect(const Vosk::Rect& rect, unsigned colour) override;
    void fillRect(const Vosk::Rect& rect, unsigned colour) override;
    // Cut to the buffer; the clip rectangle is not consulted.
    void setAreaColor(const Vosk::Rect& rect, unsigned colour) override;
    void invertArea(const Vosk::Rect& rect) override;
    void drawPicture(const Vosk::Point& position, const LazyPicture& picture, unsigned frame,
                     const Vosk::Rect* source, PictureCombineMode mode) override;
    void drawPicture(const Vosk::Point& position, const Mirra::Picture& picture, unsigned frame,
                     const Vosk::Rect* source, PictureCombineMode mode) override;
    void drawPictureStretched(const Vosk::Rect& target, const LazyPicture& picture, unsigned frame,
                              const Vosk::Rect* source, PictureCombineMode mode) override;
    void drawPictureStretched(const Vosk::Rect& target, const Mirra::Picture& picture, unsigned frame,
                              const Vosk::Rect* source, PictureCombineMode mode) override;
    void dyeUsingStretchedAlphaMask(const Vosk::Rect& target, unsigned dye, const LazyPicture& mask,
                                    unsigned frame, const Vosk::Rect* source) override;
    void dyeUsingStretchedAlphaMask(const Vosk::Rect& target, unsigned dye, const Mirra::Picture& mask,
                                    unsigned frame, const Vosk::Rect* source) override;
    void drawText(const std::string& text, const Vosk::Rect& rect, const Mirra::Font& font, unsigned colour,
                  eTextAlignment alignment, eTextRotation rotation) override;
    void setBackingScaleFactor(float scale) override;
    float getBackingScaleFactor() const override { return m_fScale; }
    const Mirra::Picture* getPicture() const override { return m_pBuffer.get(); }
    const unsigned* getRawData() const override { return m_pBuffer->getData(); }

private:
    int toBuffer(int v) const;
    Vosk::Point toBuffer(const Vosk::Point& p) const;
    Vosk::Rect toBuffer(const Vosk::Rect& r) const;
    // The converted rectangle in `storage`, or null for null.
    const Vosk::Rect* toBuffer(const Vosk::Rect* r, Vosk::Rect& storage) const;
    // One frame at p (buffer pixels), combined by mode; `source` in the picture's pixels.
    void putPicture(const Vosk::Point& p, const Mirra::Picture& picture, unsigned frame,
                    const Vosk::Rect* source, PictureCombineMode mode);
    void resizeBuffer();
    // Text a quarter turn counter-clockwise into r (origin-relative buffer pixels).
    void drawText90Degree(const Vosk::Rect& r, const Mirra::Font& font, const std::string& text,
                          unsigned colour, eTextAlignment alignment);

    std::unique_ptr<BGDrawBuffer> m_pBuffer;
    Vosk::Point m_ptOrigin; // buffer pixels
    Vosk::Point m_ptSize;   // logical
    Mirra::Picture m_rotationScratch;
    float m_fScale = 1.0f;
};

} // namespace Orvo::Vela
