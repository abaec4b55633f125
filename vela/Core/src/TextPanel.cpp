// TextPanel: the text of the button, the label and the switcher.
#include "Vela/TextPanel.h"

#include "Vela/Button.h"
#include "Vela/Label.h"
#include "Vela/Switcher.h"

namespace Orvo::Vela {

template <class T>
void TextPanel<T>::setText(const std::string& text)
{
    if (text != m_strText) {
        m_strText = text;
        this->setInvalid(0);
    }
    if (m_bAutoSize && this->getPane())
        sizeToText();
}

template <class T>
void TextPanel<T>::sizeToText()
{
}

template class TextPanel<Button>;
template class TextPanel<Label>;
template class TextPanel<Switcher>;

} // namespace Orvo::Vela
