#pragma once
// BackgroundDrawingCanvas: the canvas over an off-screen picture, which the window copies to the
// screen. Logical coordinates become buffer pixels by the backing scale factor, each coordinate
// rounded half away from zero. A resize or a scale change reallocates the buffer and clears it to
// transparent black, so the whole surface must be repainted afterwards. Main thread only.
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

    void resetClip() override;
    void setClip(const Vosk::Rect& rect) override;
    void resetOrigin() override;
    void setOrigin(const Vosk::Point& origin) override;
    Vosk::Point getOrigin() const override;
    void onSize(const Vosk::Point& size) override;
    void clear(unsigned colour) override;
    void fillRect(const Vosk::Rect& rect, unsigned colour) override;
    // Cut to the buffer; the clip rectangle is not consulted.
    void setAreaColor(const Vosk::Rect& rect, unsigned colour) override;
    void setBackingScaleFactor(float scale) override;
    float getBackingScaleFactor() const override { return m_fScale; }
    const Mirra::Picture* getPicture() const override { return m_pBuffer.get(); }
    const unsigned* getRawData() const override { return m_pBuffer->getData(); }

private:
    int toBuffer(int v) const;
    Vosk::Rect toBuffer(const Vosk::Rect& r) const;
    void resizeBuffer();

    std::unique_ptr<BGDrawBuffer> m_pBuffer;
    Vosk::Point m_ptOrigin; // buffer pixels
    Vosk::Point m_ptSize;   // logical
    float m_fScale = 1.0f;
};

} // namespace Orvo::Vela
