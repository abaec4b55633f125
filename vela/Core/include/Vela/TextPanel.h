#pragma once
// TextPanel: a concrete widget with a text (the button, the label and the switcher). It stores the
// text, repaints when the text changes, measures a text with the widget's style font, and can size
// the widget to its text within the maximum width and height the style sheet sets (m_bAutoSize).
// Lines are separated by '\n' and never wrapped. The panel drawer paints the panel and the text.
// Main thread only.
#include <string>

#include <Vela/DrawingTypes.h>
#include <Vela/PanelDrawer.h>
#include <Vela/WidgetTemplate.h>

namespace Orvo::Vela {

template <class T> class TextPanel : public WidgetTemplate<T> {
public:
    // Stores a changed text and repaints the whole widget; an unchanged text is neither copied
    // nor repainted. With automatic sizing on and a pane, the widget is sized to its text either
    // way.
    void setText(const std::string& text);
    const std::string& getText() const { return m_strText; }
    eTextRotation getTextRotation() const { return m_eTextRotation; }

    // The width and height the text needs with the widget's margins, in logical units: the widest
    // line and the line height times the number of lines, measured with the style font at the
    // pane's backing scale. A rotated text swaps the two.
    int getWidthForText(const std::string& text) const;
    int getHeightForText(const std::string& text) const;

    // The widget's own re-read, then the automatic sizing when on and in a pane.
    void onStyleSheetChanged() override;

    // Size the widget to its text whenever the text is set or the style is re-read in a pane.
    bool m_bAutoSize = false;

protected:
    // Sizes the widget to m_strText: the width first, capped by a non-zero maximum width, then the
    // height the same way; each through setSize and its limits.
    void sizeToText();

    std::string m_strText;
    PanelDrawer m_drawer;
    eTextRotation m_eTextRotation = RotationNone;

private:
    // The text's (width, height) in device pixels at the backing scale, and the scale.
    Vosk::Point measure(const std::string& text, float& scale) const;
    // The widget's width (or height) for the text: margins plus the text's logical extent.
    int textExtent(const std::string& text, bool alongWidth) const;
};

} // namespace Orvo::Vela
