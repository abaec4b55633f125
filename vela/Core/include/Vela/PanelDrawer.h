#pragma once
// PanelDrawer: paints a widget's panel (background fill, one-pixel border, panel picture, dye
// mask) and its text from the widget's drawing cache, through the paint context handed to the
// widget's paint hook. Every value it paints comes from the style sheets; the drawer holds only
// two optional hooks, a text cropper and a palette colour index. A paint hook calls drawPanelItem
// first and the text operations after it, so text lies over the panel.
//
// Rectangles are widget-local logical coordinates. Each operation fetches the widget's drawing
// cache itself; without a style-sheet manager nothing is drawn. The animation hook, when bound to
// a widget, must not outlive it. Copyable; main thread only.
#include <functional>
#include <string>

#include <Mirra/StringCropper.h>
#include <Vela/DrawingCache.h>
#include <Vela/DrawingTypes.h>
#include <Vosk/CharSequence.h>
#include <Vosk/Rect.h>

namespace Orvo::Mirra {
class Font;
}

namespace Orvo::Vela {

class PaintContext;
class Widget;

class PanelDrawer {
public:
    // Replaces the cropper when set: (text, font, maximum width in pixels) -> the text shown.
    using tCroppingHook = std::function<std::string(const Vosk::CharSequence&, const Mirra::Font&, int)>;
    // May change the animation frame of the panel picture and the dye mask.
    using tAnimationHook = std::function<void(int& frame)>;

    // The whole panel over (0, 0, width, height): drawPanelRect with RoleBackground, then the dye mask.
    void drawPanelItem(const Widget& widget, PaintContext& context) const;
    // Fill and border of the role over rect and, for RoleBackground only, the panel picture
    // (inside the margin unless "picture-includes-margin"), moved by "picture-displacement".
    void drawPanelRect(const Widget& widget, const Vosk::Rect& rect, eRole role, PaintContext& context) const;
    // The dye colour through the dye mask over rect, placed like the panel picture.
    void drawDyeMask(const Widget& widget, const Vosk::Rect& rect, PaintContext& context) const;
    // The text inside the widget's margin, aligned as the sheet says.
    void drawTextItem(const Widget& widget, const std::string& text, PaintContext& context,
                      eTextRotation rotation) const;
    void drawTextItemInRect(const Widget& widget, const std::string& text, const Vosk::Rect& rect,
                            PaintContext& context, eTextRotation rotation) const;
    // The text in the foreground colour (nothing when the colour word is 0), cropped to the room
    // along its reading direction, moved by "text-displacement".
    void drawTextItemInRect(const Widget& widget, const std::string& text, const Vosk::Rect& rect,
                            PaintContext& context, eTextAlignment alignment, eTextRotation rotation) const;
    // The room for text along the reading direction in logical units: the width (RotationNone) or
    // the height (Rotation90) of rect less the text displacement on that axis; 0 for any other
    // rotation.
    int getMaxTextLength(const Widget& widget, const Vosk::Rect& rect, eTextRotation rotation) const;
    // The text as it will be shown in `maximum` logical units at the scale.
    std::string getCroppedString(const Widget& widget, float scale, const std::string& text,
                                 int maximum) const;

    // The panel, then the widget's text (W has getText() and getTextRotation()).
    template <class W> void drawTextPanelItem(const W& widget, PaintContext& context) const
    {
        drawPanelItem(widget, context);
        drawTextItem(widget, widget.getText(), context, widget.getTextRotation());
    }

    tCroppingHook m_fnCroppingHook;
    tAnimationHook m_fnAnimationHook;
    Mirra::StringCropper m_cropper;
    // The colour index of palette look-ups.
    unsigned long m_uPaletteColorIndex = 0;

private:
    // Fetches and remembers the widget's drawing cache; null without a style-sheet manager.
    const DrawingCache* fetchCache(const Widget& widget) const;
    // The picture area: rect, inside the margin unless the picture includes it, moved by the
    // picture displacement.
    Vosk::Rect pictureArea(const Widget& widget, const Vosk::Rect& rect) const;
    int animationFrame(int frame) const;

    mutable const DrawingCache* m_pCache = nullptr;
};

} // namespace Orvo::Vela
