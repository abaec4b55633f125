#pragma once
// PaintContext: what a widget's onPaint draws through. It cuts every drawing operation to the part
// of the widget that needs repainting: the pane's repaint region intersected with the widget's clip
// rectangle. Rectangles are widget-local logical coordinates; the canvas's origin is already the
// widget's window position. A short-lived value built by the paint pass for one widget.
#include <cstdint>

#include <Vosk/Rect.h>
#include <Vosk/Region.h>

namespace Orvo::Vela {

class Canvas;

class PaintContext {
public:
    // The background pass (before the children) and the foreground pass (after them).
    enum ePass : std::uint8_t { kPassBackground = 1, kPassForeground = 2 };

    PaintContext(Canvas& canvas, const Vosk::Region& region, const Vosk::Rect& clip, float scale,
                 std::uint8_t pass)
        : m_pCanvas(&canvas), m_pRegion(&region), m_pClip(&clip), m_fScale(scale), m_uPass(pass)
    {
    }

    // Walks the rectangles of the repaint region that meet the widget-local rect within the clip.
    Vosk::Region::const_intersector intersectBegin(const Vosk::Rect& rect) const;
    // Fills the rectangle and outlines it one pixel wide (colours with alpha 0 draw nothing).
    void drawFillRect(const Vosk::Rect& rect, unsigned fill, unsigned border);

    Canvas& getCanvas() const { return *m_pCanvas; }
    const Vosk::Region& getRegion() const { return *m_pRegion; }
    const Vosk::Rect& getClip() const { return *m_pClip; }
    float getScale() const { return m_fScale; }
    std::uint8_t getPass() const { return m_uPass; }
    void setPass(std::uint8_t pass) { m_uPass = pass; }

private:
    Canvas* m_pCanvas;
    const Vosk::Region* m_pRegion;
    const Vosk::Rect* m_pClip;
    float m_fScale;
    std::uint8_t m_uPass;
};

} // namespace Orvo::Vela
