#pragma once
// Widgets for the style tests: a widget of any class name, and a parse of one selector.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <Vela/Selector.h>
#include <Vela/StyleParser2.h>
#include <Vela/Widget.h>

namespace style_test {

class StyledWidget : public Orvo::Vela::Widget {
public:
    explicit StyledWidget(const std::string& className) : m_class(className) {}
    orvo::symbol getClass() const override { return m_class; }

private:
    orvo::symbol m_class;
};

// A widget of the class inserted into the parent under the name (its identifier).
inline std::shared_ptr<StyledWidget> add(Orvo::Vela::Widget& parent, const std::string& className,
                                         const std::string& name)
{
    auto widget = std::make_shared<StyledWidget>(className);
    parent.insertChildWidget(widget, name);
    return widget;
}

// The first selector of «text { x: 1 }».
inline Orvo::Vela::Selector parseSelector(const std::string& text)
{
    Orvo::Vela::StyleParser2 parser;
    parser.processString(text + " { x: 1 }");
    if (parser.getRules().empty() || parser.getRules()[0].selectors.empty()) {
        ADD_FAILURE() << "no selector in " << text;
        return Orvo::Vela::Selector(0, "");
    }
    return parser.getRules()[0].selectors[0];
}

} // namespace style_test
