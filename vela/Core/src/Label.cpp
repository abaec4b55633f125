// Label: a text on a panel.
#include "Vela/Label.h"

namespace Orvo::Vela {

Label::Label() = default;

orvo::symbol Label::getClassStatic()
{
    static const orvo::symbol sc_sId("Label");
    return sc_sId;
}

orvo::symbol Label::getClass() const
{
    return getClassStatic();
}

Label& Label::style(const std::string& text, const char* styleClass)
{
    // The functor captures nothing and gets the label as an argument at each paint, so it reads
    // the text and rotation of that moment. The panel comes first because the text has to lie on
    // top.
    setPaintFunctor([](const Label& label, PaintContext& context) {
        label.m_drawer.drawPanelItem(label, context);
        label.m_drawer.drawTextItem(label, label.m_strText, context, label.m_eTextRotation);
    });
    setInvalid(0);
    setText(text);
    styleDefault(styleClass);
    return *this;
}

} // namespace Orvo::Vela
