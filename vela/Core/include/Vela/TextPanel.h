#pragma once
// TextPanel: a concrete widget with a text (the button, the label and the switcher). It stores the
// text, repaints when the text changes, and can size the widget to its text within the maximum
// width and height the style sheet sets (m_bAutoSize). Lines are separated by '\n' and never
// wrapped. Main thread only.
#include <string>

#include <Vela/WidgetTemplate.h>

namespace Orvo::Vela {

template <class T>
class TextPanel : public WidgetTemplate<T> {
public:
    // Stores a changed text and repaints the whole widget; an unchanged text is neither copied
    // nor repainted. With automatic sizing on and a pane, the widget is sized to its text either
    // way.
    void setText(const std::string& text);
    const std::string& getText() const { return m_strText; }

    // Size the widget to its text whenever the text is set or the style is re-read in a pane.
    bool m_bAutoSize = false;

protected:
    // Sizes the widget to m_strText: the width first, capped by a non-zero maximum width, then the
    // height the same way; each through setSize and its limits.
    void sizeToText();

    std::string m_strText;
};

} // namespace Orvo::Vela
