// The style-sheet grammar. Kept in this one unit: it is the slowest file of the library to compile.
//
// Commit points are expectation points ("a > b": once a matched, a b that fails throws), the
// handlers are on_error handlers with accept or retry, and the names that errors carry are the
// rules' names, the literals, "sequence" (the value group of a declaration), "unsigned-integer"
// (the hexadecimal number) and "eoi" (the end of the text).
//
// Semantic actions also run inside look-ahead predicates and in constructs that later give their
// text back. So the white space inside predicates is a copy that counts no lines, and the counter
// keeps a high-water mark: a line break counts only when it lies at or beyond the end of the last
// break counted.
#include "Vela/StyleGrammar.h"

#include <map>
#include <string>
#include <vector>

#include <boost/phoenix/bind/bind_member_function.hpp>
#include <boost/phoenix/core.hpp>
#include <boost/phoenix/operator.hpp>
#include <boost/range/iterator_range.hpp>
#include <boost/spirit/include/qi.hpp>
#include <fmt/printf.h>

#include "Vela/StyleParser2.h"

namespace Orvo::Vela {

namespace qi = boost::spirit::qi;
namespace phx = boost::phoenix;

namespace {

using It = const char*;
using Range = boost::iterator_range<It>;
// The rules below have members named like classes of the library.
using Prop = Orvo::Vela::Property;

// Readable names of expected elements.
const std::map<std::string, std::string> s_collDebugInfo = {
    {"eoi", "statement, whitespace or eoi"},
    {"{", "selector relation operator or {"},
    {"}", "} or ;"},
    {"Attribute", "attribute declaration"},
    {"QuotedString", "string"},
};

} // namespace

// Keyword tables; each matches the longest of its texts.
struct tSelectorRelations : qi::symbols<char, bool> {
    tSelectorRelations() { add("::", true); }
};
// The enum values travel as int32_t, and setAttributeOp casts them back.
struct tAttributeOPs : qi::symbols<char, int32_t> {
    tAttributeOPs()
    {
        add("=", AttibuteSelector::eEquals)("^=", AttibuteSelector::eBeginsWith)("$=",
                                                                                 AttibuteSelector::eEndsWith)(
            "*=", AttibuteSelector::eContains)("!=", AttibuteSelector::eNotEquals);
    }
};
struct tUnits : qi::symbols<char, uint32_t> {
    tUnits() { add("px", Prop::eUnitPixel)("%", Prop::eUnitPercent); }
};

// Holds the rules and the state that their actions share. What is read moves from the scratch
// records to the simple selector, from there to the chain of simple selectors and to m_rule, and
// onStyle hands the finished rule to the parser. The actions are bound to the address of this
// object, so it must not be copied or moved once it is built.
struct StyleGrammar::Impl {
    using Rule = qi::rule<It>;
    using TextRule = qi::rule<It, std::string()>;
    using tSimpleSelector = StyleParser2::tSimpleSelector;
    using tPropertyValue = StyleParser2::tPropertyValue;

    // The rules that a handler is attached to, for what it discards.
    enum eHandler { eAttributeSelector, eSelector, eDeclaration, eStyle, eStylesheet };

    Impl(StyleParser2* parser, std::string sourceName);

    // Actions.
    void onNextLine(It at, std::size_t length);
    void onEOL(const Range& range) { onNextLine(range.begin(), static_cast<std::size_t>(range.size())); }
    void onBlockComment(const Range& range);
    void onAttributeSelector() { m_simpleSelector.attributes.push_back(m_attribute); }
    // The grammar sets m_state.negated before it reads the name, so this call completes the state:
    // ":!enabled" is stored as enabled with negated true.
    void onStateSelector(const std::string& name)
    {
        m_state.name = orvo::symbol(name);
        m_simpleSelector.states.push_back(m_state);
    }
    uint32_t onRGBAValue(const std::vector<uint32_t>& components, bool withAlpha);
    tPropertyValue onConstValue(const std::string& name) { return m_pParser->getConstValue(name, m_uLine); }
    void onSimpleSelector();
    void onSelector();
    void onProperty();
    void onStyle();
    static void transferSelector(const std::vector<tSimpleSelector>& chain, Selector& selector);

    // Value actions: they fill m_value, the value being read, which the declaration or the
    // constant definition takes when its whole value has matched.
    template <std::size_t I, class T> void setValue(T value, Prop::eUnit unit)
    {
        m_value.value = Prop::makeValue<I>(std::move(value));
        m_value.unit = unit;
    }
    void setNumberUnit(uint32_t unit) { m_value.unit = static_cast<Prop::eUnit>(unit); }
    void onColorComponents(bool withAlpha)
    {
        setValue<Prop::eUnsigned>(onRGBAValue(m_collComponents, withAlpha), Prop::eUnitColor);
    }
    // Keeps the low 24 bits and makes the color opaque: "#FF8000" gives 0xFFFF8000, and so does
    // "#80FF8000", whose leading 80 is replaced.
    void onHexColor(uint32_t hex)
    {
        setValue<Prop::eUnsigned>(0xFF000000u | (hex & 0xFFFFFFu), Prop::eUnitColor);
    }
    // Replaces the whole value, unit included, so a constant defined as 10px brings its pixel unit
    // along to the place of use.
    void onConstantProperty(const std::string& name) { m_value = onConstValue(name); }
    void setType(const std::string& text) { m_simpleSelector.type = text; }
    void setTypeArgument(const std::string& text) { m_simpleSelector.typeArgument = text; }
    void setStyleClass(const std::string& text) { m_simpleSelector.styleClass = text; }
    void setId(const std::string& text) { m_simpleSelector.id = text; }
    // Runs when the simple selector on the left has been stored and m_simpleSelector is empty
    // again. The relation is thus kept with the selector on the right: in "A::B" it is B that
    // holds true.
    void setRelation(bool child) { m_simpleSelector.relation = child; }
    void setNegated(bool negated) { m_state.negated = negated; }
    void clearComponents() { m_collComponents.clear(); }
    void pushComponent(uint32_t component) { m_collComponents.push_back(component); }
    void setAttributeName(const std::string& name) { m_attribute.name = orvo::symbol(name); }
    void setAttributeOp(int32_t op) { m_attribute.op = static_cast<AttibuteSelector::eRule>(op); }
    // The value is the last part of an attribute, so this setter also files the attribute. Name
    // and operator must have been set by then, or those of the attribute before would be stored
    // again.
    void setAttributeValue(const std::string& value)
    {
        m_attribute.value = value;
        onAttributeSelector();
    }
    void addConstant()
    {
        m_pParser->addConstant(m_uLine, StyleParser2::tConstant{m_strConstantName, m_value});
    }
    void processImport(const std::string& url) { m_pParser->processImport(m_uLine, url); }

    void onStyleError(It& first, It last, It errorPosition, const qi::info& expected, char resync,
                      bool consume, eHandler handler);
    void outputError(const qi::info& expected);
    void outputError(const std::string& text);

    void setNames();
    void assignErrorHandlers();

    // Rules, one per row of the language table.
    Rule EOL, LineComment, BlockComment, WS, Comma, Semicolon, OpenParen, CloseParen;
    TextRule Identifier, NameChars, ConstIdentifier, TypeName, DoubleQuoted, SingleQuoted, QuotedString, URL;
    Rule TypeArgument, StateCondition, Attribute, TypeSelector, StyleSelector, ElementSelector;
    qi::rule<It, int32_t()> AttributeOperator;
    Rule AttributeSelector, StateSelector, SimpleSelector, ChildRelation, DescendantRelation,
        SelectorRelations;
    Rule Selector, Selectors, ColorComponents, RGBColor, RGBAColor, HexColor, Color, Unit, IntegerNumber,
        Number;
    Rule NumericProperty, BoolProperty, URLProperty, ColorProperty, ConstantProperty, StringProperty,
        Property;
    Rule Declaration, Properties, Style, ConstantDefinition, Constant, Import, ATDeclaration, Statement;
    Rule Stylesheet;
    // White space for look-ahead: the same text, but no line is counted.
    Rule QuietEOL, QuietBlockComment, QuietWS;

    tSelectorRelations m_selectorRelations;
    tAttributeOPs m_attributeOps;
    tUnits m_units;

    StyleParser2* m_pParser;
    uint32_t m_uLine = 1;
    std::string m_strSourceName;
    orvo::symbol m_sourceName; // interned once for every selector
    // Filled part by part while one simple selector is read, then copied to m_simpleSelectors and
    // cleared by onSimpleSelector.
    tSimpleSelector m_simpleSelector;
    std::vector<tSimpleSelector> m_simpleSelectors;
    std::string m_strPropertyName;
    // Taken from m_value once a declaration's property has matched, and reset by onProperty.
    tPropertyValue m_propertyValue;
    // Gathers selectors and properties until onStyle, or the error handler of Style, empties it.
    StyleParser2::tRule m_rule;

    // Scratch records of the part being read.
    tPropertyValue m_value;
    StyleParser2::tAttrSelector m_attribute;
    StyleParser2::tStateSelector m_state;
    std::vector<uint32_t> m_collComponents;
    std::string m_strConstantName;
    // The line on which the rule being read begins, for its selectors.
    uint32_t m_uRuleTextLine = 1;
    // Line counting: offset just past the last line break counted.
    It m_pBegin = nullptr;
    std::size_t m_uCountedUpTo = 0;
};

// The initializers depend on the order of the members: m_sourceName reads m_strSourceName, which
// has to be declared before it. The rules keep references to one another, so they have to be
// members and not locals of this constructor.
StyleGrammar::Impl::Impl(StyleParser2* parser, std::string sourceName)
    : m_pParser(parser), m_strSourceName(std::move(sourceName)),
      m_sourceName(m_strSourceName.empty() ? orvo::symbol() : orvo::symbol(m_strSourceName))
{
    using qi::_1;
    using qi::char_;
    using qi::eps;
    using qi::lit;
    using qi::raw;

    // Lexical rules.
    EOL = raw[lit("\r\n") | '\r' | '\n'][phx::bind(&Impl::onEOL, this, _1)];
    QuietEOL = lit("\r\n") | '\r' | '\n';
    // Stops in front of the line break, so that EOL still gets to count it.
    LineComment = lit("//") >> *(char_ - '\r' - '\n');
    BlockComment = raw[lit("/*") >> *(char_ - "*/") >> "*/"][phx::bind(&Impl::onBlockComment, this, _1)];
    QuietBlockComment = lit("/*") >> *(char_ - "*/") >> "*/";
    // Needs at least one character. Stylesheet repeats WS in a loop, and a match of nothing would
    // keep that loop running forever.
    WS = +(char_(" \t") | LineComment | BlockComment | EOL);
    QuietWS = +(char_(" \t") | LineComment | QuietBlockComment | QuietEOL);
    Comma = lit(',') >> -WS;
    Semicolon = lit(';') >> -WS;
    OpenParen = lit('(') >> -WS;
    CloseParen = -WS >> ')';
    Identifier = raw[char_("a-zA-Z_") >> *char_("a-zA-Z0-9_-")];
    NameChars = raw[*char_("a-zA-Z0-9_-")];
    ConstIdentifier = lit('$') > Identifier;

    // Selectors.
    TypeName = raw[lit('*') | Identifier];
    TypeArgument = lit('<') > -WS > Identifier[phx::bind(&Impl::setTypeArgument, this, _1)] > -WS > '>';
    TypeSelector = TypeName[phx::bind(&Impl::setType, this, _1)] >> -TypeArgument;
    StyleSelector = lit('.') > NameChars[phx::bind(&Impl::setStyleClass, this, _1)];
    ElementSelector = lit('#') > NameChars[phx::bind(&Impl::setId, this, _1)];
    AttributeOperator = m_attributeOps;
    Attribute = Identifier[phx::bind(&Impl::setAttributeName, this, _1)] >
                AttributeOperator[phx::bind(&Impl::setAttributeOp, this, _1)] >
                Identifier[phx::bind(&Impl::setAttributeValue, this, _1)];
    AttributeSelector = lit('[') > -WS > Attribute > -WS > ']';
    // The matches directive succeeds with or without the '!' and yields which it was. The flag is
    // thus written for each state, and a negation does not linger for the next one.
    StateCondition = qi::matches[lit('!')][phx::bind(&Impl::setNegated, this, _1)] >
                     Identifier[phx::bind(&Impl::onStateSelector, this, _1)];
    // Refuses "::" first. Otherwise the first colon of a child relation would be taken for a
    // state, and the commit to a name would throw at the second colon.
    StateSelector = (!lit("::") >> ':') > StateCondition;
    // Only the type, or '*', is required, and the order of the parts is fixed:
    // "Button.big#ok[kind=a]:active" matches, while a text that begins with '.' does not.
    SimpleSelector =
        TypeSelector >> -StyleSelector >> -ElementSelector >> *AttributeSelector >> *StateSelector;
    // The look-ahead finds out whether "::" follows before any white space is taken for good, so a
    // plain space is left to DescendantRelation.
    ChildRelation = &(-QuietWS >> "::") >> -WS >> m_selectorRelations >> -WS;
    // White space is a relation only if no ',' or '{' comes after it. In "A B {" the first space
    // joins A and B, and the second is left to the optional WS at the end of Selector.
    DescendantRelation = !(QuietWS >> (lit(',') | '{')) >> WS;
    SelectorRelations = ChildRelation[phx::bind(&Impl::setRelation, this, true)] |
                        DescendantRelation[phx::bind(&Impl::setRelation, this, false)];
    Selector = SimpleSelector[phx::bind(&Impl::onSimpleSelector, this)] >>
               *(SelectorRelations >> SimpleSelector[phx::bind(&Impl::onSimpleSelector, this)]) >> -WS;
    Selectors = Selector[phx::bind(&Impl::onSelector, this)] >>
                *(Comma >> Selector[phx::bind(&Impl::onSelector, this)]);

    // Values.
    DoubleQuoted = raw[*(char_ - '"' - '\r' - '\n')];
    SingleQuoted = raw[*(char_ - '\'' - '\r' - '\n')];
    // The quote that opens a string also has to close it, and the other kind may stand inside;
    // there are no escapes. The contents end at a line break at the latest, so a forgotten quote
    // cannot swallow the lines that follow.
    QuotedString = (lit('"') > DoubleQuoted > '"') | (lit('\'') > SingleQuoted > '\'');
    URL = qi::no_case[lit("url")] > -WS > OpenParen > QuotedString > CloseParen;
    // Clears the list first, since an earlier color may have left its components there. One or
    // more components match here; their number is checked later, in onRGBAValue.
    ColorComponents = eps[phx::bind(&Impl::clearComponents, this)] >>
                      qi::uint_[phx::bind(&Impl::pushComponent, this, _1)] >> -WS >>
                      *(Comma >> qi::uint_[phx::bind(&Impl::pushComponent, this, _1)] >> -WS);
    RGBAColor = qi::no_case[lit("rgba")] > -WS > OpenParen >
                ColorComponents[phx::bind(&Impl::onColorComponents, this, true)] > CloseParen;
    RGBColor = qi::no_case[lit("rgb")] > -WS > OpenParen >
               ColorComponents[phx::bind(&Impl::onColorComponents, this, false)] > CloseParen;
    HexColor = lit('#') > qi::hex[phx::bind(&Impl::onHexColor, this, _1)];
    // RGBAColor has to be tried before RGBColor: "rgb" also matches the start of "rgba(", and the
    // commit to '(' would then throw at the 'a'.
    Color = RGBAColor | RGBColor | HexColor;
    Unit =
        eps[phx::bind(&Impl::setNumberUnit, this, 0u)] >> -m_units[phx::bind(&Impl::setNumberUnit, this, _1)];
    // Matches only if a whole number, an optional unit and then ';' or '}' lie ahead. "12px;"
    // gives the integer 12. For "1.5;" the look-ahead reads 1 and fails at the dot, so Number
    // falls back to float_. Without the look-ahead, int_ would take the 1 and leave ".5" behind.
    IntegerNumber = &(qi::int_ >> -QuietWS >> -m_units >> -QuietWS >> (lit(';') | '}')) >>
                    qi::int_[phx::bind(&Impl::setValue<Prop::eInt, int32_t>, this, _1, Prop::eUnitNone)];
    Number = IntegerNumber |
             qi::float_[phx::bind(&Impl::setValue<Prop::eFloat, float>, this, _1, Prop::eUnitNone)];
    NumericProperty = Number >> -WS >> Unit;
    BoolProperty = lit("true")[phx::bind(&Impl::setValue<Prop::eBool, bool>, this, true, Prop::eUnitBool)] |
                   lit("false")[phx::bind(&Impl::setValue<Prop::eBool, bool>, this, false, Prop::eUnitBool)];
    URLProperty = URL[phx::bind(&Impl::setValue<Prop::eString, std::string>, this, _1, Prop::eUnitURL)];
    ColorProperty = Color;
    ConstantProperty = ConstIdentifier[phx::bind(&Impl::onConstantProperty, this, _1)];
    StringProperty =
        Identifier[phx::bind(&Impl::setValue<Prop::eString, std::string>, this, _1, Prop::eUnitIdentifier)];
    // The order matters: StringProperty takes any identifier, so the alternatives for true, false,
    // url, rgb and rgba have to be tried before it.
    Property =
        NumericProperty | BoolProperty | URLProperty | ColorProperty | ConstantProperty | StringProperty;

    // Rules and statements.
    Declaration = Identifier[phx::ref(m_strPropertyName) = _1] > -WS > ':' > -WS >
                  (Property[phx::ref(m_propertyValue) = phx::ref(m_value)] >> -WS);
    // A final ';' with no declaration after it is given back here and taken by Style. In "a: 1;"
    // followed by a line break and '}', Semicolon has by then counted the break, and the
    // high-water mark keeps the second reading from counting it again.
    Properties = Declaration[phx::bind(&Impl::onProperty, this)] >>
                 *(Semicolon >> Declaration[phx::bind(&Impl::onProperty, this)]);
    Style = (eps[phx::ref(m_uRuleTextLine) = phx::ref(m_uLine)] >> Selectors) > -WS > '{' > -WS >
            -Properties > -lit(';') > -WS > '}';
    // A constant used as the value is looked up at once, so "@define $b $a;" stores the value that
    // $a has at this point, and a later error in $b's line does not undo it.
    ConstantDefinition = ConstIdentifier[phx::ref(m_strConstantName) = _1] > WS >
                         Property[phx::bind(&Impl::addConstant, this)];
    Constant = lit("@define") > WS > ConstantDefinition;
    // The import runs as soon as the URL has matched, before the ';' is checked. Its rules and
    // constants are therefore with the parser before the rest of this text is read.
    Import = lit("@import") > WS > URL[phx::bind(&Impl::processImport, this, _1)];
    ATDeclaration = (Import | Constant) > -WS > ';';
    Statement = Style[phx::bind(&Impl::onStyle, this)] | ATDeclaration;
    // Text that is neither a statement nor white space ends the loop and makes eoi fail. The
    // handler then skips past a line break, and the rule starts again from there.
    Stylesheet = *(Statement | WS) > qi::eoi;

    setNames();
    assignErrorHandlers();
}

// The names end up in error messages through outputError, and "QuotedString" and "Attribute" are
// also keys of s_collDebugInfo. Renaming a rule changes its message or loses the readable text.
void StyleGrammar::Impl::setNames()
{
    EOL.name("EOL");
    WS.name("WS");
    Semicolon.name(";");
    OpenParen.name("(");
    CloseParen.name(")");
    Identifier.name("Identifier");
    ConstIdentifier.name("ConstIdentifier");
    DoubleQuoted.name("String");
    SingleQuoted.name("String");
    QuotedString.name("QuotedString");
    Attribute.name("Attribute");
    TypeSelector.name("TypeSelector");
    StyleSelector.name("StyleSelector");
    ElementSelector.name("ElementSelector");
    AttributeSelector.name("AttributeSelector");
    StateSelector.name("StateSelector");
    SimpleSelector.name("SimpleSelector");
    SelectorRelations.name("SelectorRelations");
    Selector.name("Selector");
    Selectors.name("Selectors");
    URL.name("URL");
    HexColor.name("HexColor");
    Color.name("Color");
    NumericProperty.name("NumericProperty");
    BoolProperty.name("BoolProperty");
    URLProperty.name("URLProperty");
    ColorProperty.name("ColorProperty");
    ConstantProperty.name("ConstantProperty");
    StringProperty.name("StringProperty");
    Property.name("Property");
    Declaration.name("Declaration");
    Properties.name("Properties");
    Style.name("Style");
    Constant.name("Constant");
    Import.name("Import");
    ATDeclaration.name("ATDeclaration");
    Statement.name("Statement");
    Stylesheet.name("Stylesheet");
}

// With accept, the failed rule counts as matched once its handler has skipped some text, and the
// enclosing rule goes on. With retry, the rule is parsed again from the place reached. The
// innermost rule with a handler gets the error, so a bad attribute does not cost the whole
// selector.
void StyleGrammar::Impl::assignErrorHandlers()
{
    using qi::_1;
    using qi::_2;
    using qi::_3;
    using qi::_4;
    qi::on_error<qi::accept>(AttributeSelector, phx::bind(&Impl::onStyleError, this, _1, _2, _3, _4, ']',
                                                          true, eAttributeSelector));
    qi::on_error<qi::accept>(Selector,
                             phx::bind(&Impl::onStyleError, this, _1, _2, _3, _4, '\n', true, eSelector));
    // The '}' is left in place because Style still expects it to close the block. The declarations
    // after the bad one are skipped, while the properties read before it are kept.
    qi::on_error<qi::accept>(Declaration,
                             phx::bind(&Impl::onStyleError, this, _1, _2, _3, _4, '}', false, eDeclaration));
    // Gives up the whole block: to go on in the middle of it would mean taking declarations for
    // selectors.
    qi::on_error<qi::retry>(Style, phx::bind(&Impl::onStyleError, this, _1, _2, _3, _4, '}', true, eStyle));
    qi::on_error<qi::retry>(Stylesheet,
                            phx::bind(&Impl::onStyleError, this, _1, _2, _3, _4, '\n', true, eStylesheet));
}

// Counts one line break of the given length that starts at the given position. A "\r\n" at offset
// 10 moves the mark to 12. If the error skip, which looks at '\n' alone, later reports offset 11,
// that lies below the mark and is ignored.
void StyleGrammar::Impl::onNextLine(It at, std::size_t length)
{
    std::size_t offset = static_cast<std::size_t>(at - m_pBegin);
    if (offset < m_uCountedUpTo)
        return; // read before: given back and read again, or passed by a skip
    m_uCountedUpTo = offset + length;
    ++m_uLine;
    // The rule's line follows the counter until the first simple selector is stored and then
    // stays, so breaks inside the selector list or the block do not move it.
    if (m_rule.selectors.empty() && m_simpleSelectors.empty())
        m_rule.line = m_uLine;
}

// Runs once the whole comment has matched, and searches it for line breaks. A "\r\n" pair is
// passed on as one break of length 2, and its '\n' is stepped over.
void StyleGrammar::Impl::onBlockComment(const Range& range)
{
    for (It p = range.begin(); p != range.end(); ++p) {
        if (*p == '\r' && p + 1 != range.end() && p[1] == '\n') {
            onNextLine(p, 2);
            ++p;
        } else if (*p == '\r' || *p == '\n') {
            onNextLine(p, 1);
        }
    }
}

// Packs alpha, red, green and blue from the top byte down and keeps the low 8 bits of each:
// rgba(255, 128, 0, 64) gives 0x40FF8000, while rgb has 0xFF as its alpha. A wrong number of
// components is reported and gives 0, which the caller still stores as a color.
uint32_t StyleGrammar::Impl::onRGBAValue(const std::vector<uint32_t>& components, bool withAlpha)
{
    if (components.size() != (withAlpha ? 4u : 3u)) {
        outputError(std::string("invalid color declaration"));
        return 0;
    }
    uint32_t alpha = withAlpha ? (components[3] & 0xFFu) : 0xFFu;
    return alpha << 24 | (components[0] & 0xFFu) << 16 | (components[1] & 0xFFu) << 8 |
           (components[2] & 0xFFu);
}

void StyleGrammar::Impl::onSimpleSelector()
{
    m_simpleSelectors.push_back(m_simpleSelector);
    // Starts the next simple selector empty; otherwise a class, an id or states would carry over
    // to it.
    m_simpleSelector = tSimpleSelector();
}

void StyleGrammar::Impl::onSelector()
{
    // Selector also counts as matched after a handled error, and then there may be no finished
    // simple selector at all.
    if (m_simpleSelectors.empty())
        return;
    m_rule.selectors.emplace_back(static_cast<int32_t>(m_uRuleTextLine), m_sourceName);
    transferSelector(m_simpleSelectors, m_rule.selectors.back());
    m_simpleSelectors.clear();
}

// Walks the chain from right to left: the last simple selector becomes the selector's own class,
// the others its parents, nearest first. For "A::B C", C is the class, and the parents are B with
// directChild false and then A with directChild true.
void StyleGrammar::Impl::transferSelector(const std::vector<tSimpleSelector>& chain,
                                          Orvo::Vela::Selector& selector)
{
    bool directChild = false;
    for (std::size_t i = chain.size(); i-- > 0;) {
        const tSimpleSelector& simple = chain[i];
        std::string type;
        // A '*' leaves the type empty. A type argument is joined to the name without the white
        // space around it, so "List< Item >" becomes "List<Item>".
        if (simple.type != "*") {
            type = simple.type;
            if (!simple.typeArgument.empty())
                type += "<" + simple.typeArgument + ">";
        }
        AttibuteSelector attributes;
        for (const StyleParser2::tAttrSelector& attribute : simple.attributes)
            attributes.setAttribute(attribute.name, attribute.op, attribute.value);
        if (i + 1 == chain.size()) {
            selector.m_class.set(type, simple.styleClass, simple.id);
            for (const StyleParser2::tStateSelector& state : simple.states)
                selector.m_states.setState(state.name, !state.negated);
            selector.m_attributes = std::move(attributes);
        } else {
            selector.m_parents.emplace_back(type, simple.styleClass, simple.id, directChild);
            selector.m_parents.back().m_attributes = std::move(attributes);
        }
        // Kept for the next round, since a simple selector's relation describes the link to its
        // left neighbour, which is the next one visited.
        directChild = simple.relation;
    }
}

void StyleGrammar::Impl::onProperty()
{
    m_rule.properties.emplace_back(m_propertyValue.value, orvo::symbol(m_strPropertyName),
                                   m_propertyValue.unit);
    // Name and value are reset so that nothing of this declaration shows up in the next one.
    m_strPropertyName.clear();
    m_propertyValue.value = Prop::makeValue<Prop::eInt>(0);
    m_propertyValue.unit = Prop::eUnitNone;
}

// A rule needs at least one selector and one property, so "A { }" adds nothing. The members are
// cleared in either case, because the next rule is gathered in the same object.
void StyleGrammar::Impl::onStyle()
{
    if (!m_rule.selectors.empty() && !m_rule.properties.empty())
        m_pParser->addRule(m_rule);
    m_rule.selectors.clear();
    m_rule.properties.clear();
    m_rule.line = 0;
}

// Reports the error, then moves the parse position to the first resync character outside comments,
// or past it if consume is set; if there is none, to the end of the text. The report comes first
// because the skip advances the line counter. Parsing goes on from wherever first, a reference, is
// left.
void StyleGrammar::Impl::onStyleError(It& first, It last, It errorPosition, const qi::info& expected,
                                      char resync, bool consume, eHandler handler)
{
    first = errorPosition;
    outputError(expected);

    bool lineComment = false;
    bool blockComment = false;
    It stop = last;
    for (It p = first; p != last; ++p) {
        if (*p == '\n') {
            // No EOL rule sees the skipped text, so its breaks are counted here. This comes before
            // the resync test, because '\n' may itself be the resync character.
            onNextLine(p, 1);
            lineComment = false;
        }
        if (*p == resync && !lineComment && !blockComment) {
            stop = consume ? p + 1 : p;
            break;
        }
        if (p + 1 != last) {
            if (!lineComment && !blockComment && p[0] == '/' && p[1] == '/')
                lineComment = true;
            else if (!lineComment && !blockComment && p[0] == '/' && p[1] == '*')
                blockComment = true;
            else if (blockComment && p[0] == '*' && p[1] == '/')
                blockComment = false;
        }
    }
    first = stop;

    switch (handler) {
    case eSelector:
        // Drops the simple selector that was only half read, or its parts would mix with the next
        // one.
        m_simpleSelector = tSimpleSelector();
        break;
    case eStyle:
        // The next rule is gathered in the same members, so nothing of the abandoned one may stay
        // behind.
        m_rule.selectors.clear();
        m_rule.properties.clear();
        m_simpleSelectors.clear();
        m_simpleSelector = tSimpleSelector();
        m_rule.line = 0;
        break;
    case eAttributeSelector:
    case eDeclaration:
    case eStylesheet:
        break;
    }
}

// A literal carries its text as the value, a rule only its name as the tag. A missing '}' is found
// in the table and reads "Expecting } or ;", while a missing ':' is not and reads "Expecting :".
void StyleGrammar::Impl::outputError(const qi::info& expected)
{
    const std::string* literal = boost::get<boost::spirit::utf8_string>(&expected.value);
    std::string name = literal ? *literal : expected.tag;
    auto readable = s_collDebugInfo.find(name);
    outputError("Expecting " + (readable != s_collDebugInfo.end() ? readable->second : name));
}

void StyleGrammar::Impl::outputError(const std::string& text)
{
    m_pParser->addErrorMessage(m_uLine, fmt::sprintf("PARSER ERROR at line %d: ", m_uLine) + text);
}

StyleGrammar::StyleGrammar(StyleParser2* parser, std::string sourceName)
    : m_pImpl(std::make_unique<Impl>(parser, std::move(sourceName)))
{
}

// Defined here because the unique_ptr can delete Impl only where it is a complete type.
StyleGrammar::~StyleGrammar() = default;

// Meant for one text per grammar, since the line counter and its mark are not reset. m_pBegin has
// to be set before parsing starts, as onNextLine measures offsets from it. Syntax errors that a
// handler has recovered from do not make the result false; they show only in the messages given to
// the parser.
bool StyleGrammar::parse(const char* begin, const char* end)
{
    m_pImpl->m_pBegin = begin;
    const char* position = begin;
    bool matched = qi::parse(position, end, m_pImpl->Stylesheet);
    return matched && position == end;
}

uint32_t StyleGrammar::getLine() const
{
    return m_pImpl->m_uLine;
}

} // namespace Orvo::Vela
