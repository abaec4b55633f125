// TextPanel: the text of the button, the label and the switcher, its measurement and the sizing to
// it.
#include "Vela/TextPanel.h"

#include <algorithm>
#include <cmath>

#include "Mirra/Font.h"
#include "Vela/Button.h"
#include "Vela/Label.h"
#include "Vela/Switcher.h"

namespace Orvo::Vela {

// The sizing runs even for an unchanged text, since the font or the margins may have changed.
// Without a pane it waits for a later call.
template <class T> void TextPanel<T>::setText(const std::string& text)
{
    if (text != m_strText) {
        m_strText = text;
        this->setInvalid(0);
    }
    if (m_bAutoSize && this->getPane())
        sizeToText();
}

// The size is in scaled font units, and the caller has to divide it by the scale handed back. The
// font gets the scale before it measures. "a\nb" counts as two lines and an empty text as one;
// without a font the size is zero.
template <class T> Vosk::Point TextPanel<T>::measure(const std::string& text, float& scale) const
{
    scale = this->getBackingScaleFactor();
    const Mirra::Font* font = this->getFontProperty();
    if (!font)
        return Vosk::Point{};
    font->setBackingScaleFactor(scale);
    const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    return Vosk::Point{font->getStringWidthMultiline(text), font->getCharHeight() * lines};
}

// Adds the unscaled margins to the text's extent. With margins of 4 and 4, a measured width of 101
// at scale 2 gives 50.5, rounded to 51, and so 59. For a rotated text the width comes from the
// text's height and the height from its width.
template <class T> int TextPanel<T>::textExtent(const std::string& text, bool alongWidth) const
{
    float scale = 1.0f;
    const Vosk::Point size = measure(text, scale);
    // A rotated text reads along the height.
    const bool textWidth = alongWidth == (m_eTextRotation == RotationNone);
    const Margin& m = this->getMargin();
    const int margins = alongWidth ? m.left + m.right : m.top + m.bottom;
    return margins + static_cast<int>(std::lroundf(static_cast<float>(textWidth ? size.x : size.y) / scale));
}

template <class T> int TextPanel<T>::getWidthForText(const std::string& text) const
{
    return textExtent(text, true);
}

template <class T> int TextPanel<T>::getHeightForText(const std::string& text) const
{
    return textExtent(text, false);
}

template <class T> void TextPanel<T>::onStyleSheetChanged()
{
    // The base class goes first, so that the text is measured after its style handling.
    Widget::onStyleSheetChanged();
    if (m_bAutoSize && this->getPane())
        sizeToText();
}

// Sets the width first and the height second, each cut to the maximum, where 0 means no limit: a
// width of 130 under a maximum of 100 becomes 100.
template <class T> void TextPanel<T>::sizeToText()
{
    int w = getWidthForText(m_strText);
    const Vosk::Point& max = this->getMaxSize();
    if (max.x != 0 && w > max.x)
        w = max.x;
    this->setSize(Vosk::Point{w, this->getSize().y});
    int h = getHeightForText(m_strText);
    if (max.y != 0 && h > max.y)
        h = max.y;
    this->setSize(Vosk::Point{this->getSize().x, h});
}

// The member templates are defined in this file, so a further class built on TextPanel has to be
// listed here to link.
template class TextPanel<Button>;
template class TextPanel<Label>;
template class TextPanel<Switcher>;

} // namespace Orvo::Vela
