#pragma once
// PaintContext: what a widget's onPaint draws through. It cuts every drawing operation to the part
// of the widget that needs repainting: the pane's repaint region intersected with the widget's clip
// rectangle. Rectangles are widget-local logical coordinates; the canvas's origin is already the
// widget's window position. Each operation draws once per piece of the region that meets its
// rectangle, with the canvas clipped to the piece, and leaves the canvas without a clip.
// A short-lived value built by the paint pass for one widget and one pass; main thread only.
#include <cstdint>
#include <string>

#include <Vela/DrawingTypes.h>
#include <Vosk/Rect.h>
#include <Vosk/Region.h>

namespace Orvo::Mirra {
class Font;
class Picture;
} // namespace Orvo::Mirra

namespace Orvo::Vela {

class Canvas;
class LazyPicture;

class PaintContext {
public:
    // The background pass (before the children) and the foreground pass (after them).
    enum ePass : std::uint8_t { kPassBackground = 1, kPassForeground = 2 };

    PaintContext(Canvas& canvas, const Vosk::Region& region, const Vosk::Rect& clip, float scale,
                 std::uint8_t pass)
        : m_pCanvas(&canvas), m_pRegion(&region), m_pClip(&clip), m_fScale(scale), m_uPass(pass)
    {
    }

    // Walks the rectangles of the repaint region that meet the widget-local rect within the clip;
    // each piece comes cut to that area and widget-local.
    Vosk::Region::const_intersector intersectBegin(const Vosk::Rect& rect) const;
    // Fills the rectangle where the fill alpha is not 0 and outlines it one pixel wide where the
    // border alpha is not 0.
    void drawFillRect(const Vosk::Rect& rect, unsigned fill, unsigned border);
    // The whole text laid out in the whole rectangle; only the pieces are written.
    void drawText(const std::string& text, const Vosk::Rect& rect, const Mirra::Font& font, unsigned colour,
                  eTextAlignment alignment, eTextRotation rotation);
    // A picture resizable on either axis is laid out over the rectangle in nine parts; any other is
    // drawn at its size at the rectangle's top-left corner. Nothing for a null picture.
    void drawPictureImpl(const Vosk::Rect& rect, const Mirra::Picture* picture, unsigned frame,
                         PictureCombineMode mode);
    // The mask, resolved once at the context's scale, dyes the rectangle; nothing when it resolves
    // to no picture.
    void dyeUsingStretchedAlphaMask(const Vosk::Rect& rect, unsigned dye, const LazyPicture& mask,
                                    unsigned frame);

    Canvas& getCanvas() const { return *m_pCanvas; }
    const Vosk::Region& getRegion() const { return *m_pRegion; }
    const Vosk::Rect& getClip() const { return *m_pClip; }
    float getScale() const { return m_fScale; }
    std::uint8_t getPass() const { return m_uPass; }
    void setPass(std::uint8_t pass) { m_uPass = pass; }

private:
    // Calls draw(piece) for every non-empty piece of `rect`.
    template <class F> void forEachPiece(const Vosk::Rect& rect, F&& draw) const;

    Canvas* m_pCanvas;
    const Vosk::Region* m_pRegion;
    const Vosk::Rect* m_pClip;
    float m_fScale;
    std::uint8_t m_uPass;
};

} // namespace Orvo::Vela
