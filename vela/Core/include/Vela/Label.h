#pragma once
// Label: a text panel that shows its text on its panel and handles no input. The text is changed
// after styling with setText. Main thread only.
#include <Vela/TextPanel.h>

namespace Orvo::Vela {

class Label : public TextPanel<Label> {
public:
    Label();

    static orvo::symbol getClassStatic();
    orvo::symbol getClass() const override;

    // Sets the label up after its insertion: the panel-and-text painter, a full repaint, the text,
    // then the default styling with the style class. Not hoverable.
    virtual Label& style(const std::string& text, const char* styleClass);
};

} // namespace Orvo::Vela
