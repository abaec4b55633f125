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
    setPaintFunctor([](const Label&, PaintContext&) {});
    setInvalid(0);
    setText(text);
    styleDefault(styleClass);
    return *this;
}

} // namespace Orvo::Vela
