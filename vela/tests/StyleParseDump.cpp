// Writes the canonical text of a style-sheet parse; see StyleParseDump.h.
#include "StyleParseDump.h"

#include <cstdio>
#include <sstream>

namespace style_test {

using Orvo::Vela::AttibuteSelector;
using Orvo::Vela::ClassSelector;
using Orvo::Vela::Property;
using Orvo::Vela::Selector;
using Orvo::Vela::StateSelector;
using Orvo::Vela::StyleParser2;

// Flattens a finished parse into one string that tests can compare whole. parseAndDump runs the
// parser and passes it to dumpParse, which writes the rules and then the messages, using
// dumpSelector and dumpValue for the parts. Nothing here changes the parser, so a caller may dump
// it and then go on to inspect it. Golden strings depend on each character written here.
std::string dumpValue(const Property::tValue& value, Property::eUnit unit)
{
    std::ostringstream out;
    switch (value.index()) {
    case Property::eEmpty:
        out << "-";
        break;
    case Property::eFloat:
        // Default stream precision gives six significant digits and no trailing zeros: 10.0 prints
        // as "10", and only the "f" tells it from the integer.
        out << "f" << std::get<Property::eFloat>(value);
        break;
    case Property::eUnsigned: {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", std::get<Property::eUnsigned>(value));
        out << "u" << hex;
        break;
    }
    case Property::eInt:
        out << "i" << std::get<Property::eInt>(value);
        break;
    case Property::eBool:
        out << "b" << (std::get<Property::eBool>(value) ? "true" : "false");
        break;
    case Property::eString:
        out << "s'" << std::get<Property::eString>(value) << "'";
        break;
    default:
        out << "#" << value.index();
        break;
    }
    // The unit is written as its enum number, so 10px ends in "/1"; renumbering eUnit changes the
    // golden texts.
    out << "/" << unit;
    return out.str();
}

namespace {

// Indexed by the attribute operator, so the order must follow that enum: 2 is "=" and 6 is "!=".
const char* const s_ops[] = {"?", "?", "=", "^=", "$=", "*=", "!="};

std::string dumpClass(const ClassSelector& cls, const AttibuteSelector& attributes)
{
    std::string text = cls.m_type.string().empty() ? "*" : cls.m_type.string();
    // An empty name prints nothing, so "Button." dumps just like "Button".
    if (!cls.m_styleClass.string().empty())
        text += "." + cls.m_styleClass.string();
    if (!cls.m_id.string().empty())
        text += "#" + cls.m_id.string();
    for (const auto& [name, operators] : attributes.m_conditions)
        for (const auto& [op, value] : operators)
            text += "[" + name.string() + s_ops[op] + value + "]";
    return text;
}

} // namespace

std::string dumpSelector(const Selector& selector)
{
    std::string text = dumpClass(selector.m_class, selector.m_attributes);
    // States come out in descriptor order, not in the order the sheet wrote them.
    for (int i = 0; i < StateSelector::kStateCount; ++i) {
        int condition = selector.m_states.m_conditions[i];
        if (condition != StateSelector::eNoCondition)
            text += std::string(condition == StateSelector::eMustHold ? ":" : ":!") +
                    StateSelector::s_StateDescriptors[i].name.string();
    }
    for (const Selector::tParentSelector& parent : selector.m_parents)
        text += std::string(parent.m_bDirectChild ? " :: " : " < ") +
                dumpClass(parent.m_class, parent.m_attributes);
    return text;
}

std::string dumpParse(const StyleParser2& parser)
{
    std::ostringstream out;
    for (const StyleParser2::tRule& rule : parser.getRules()) {
        out << "rule@" << rule.line;
        const char* separator = " ";
        for (const Selector& selector : rule.selectors) {
            out << separator << dumpSelector(selector);
            separator = " | ";
        }
        out << " {";
        for (const Property& property : rule.properties)
            out << " " << property.m_name.string() << "=" << dumpValue(property.m_value, property.m_eUnit)
                << ";";
        out << " }\n";
    }
    // Messages are grouped by file, so they need not appear in the order they were raised.
    for (const auto& [file, messages] : parser.getErrors())
        for (const auto& [line, message] : messages)
            out << "error " << file << ":" << line << " " << message << "\n";
    return out.str();
}

std::string parseAndDump(const std::string& text)
{
    StyleParser2 parser;
    // A sheet with syntax errors still counts as processed; the prefix marks an outright refusal.
    std::string result = parser.processString(text) ? "" : "NOT PARSED\n";
    return result + dumpParse(parser);
}

} // namespace style_test
