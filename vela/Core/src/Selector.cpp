/*
 * Decides whether a style rule matches a widget and how much weight the rule has. Selector first
 * tests the widget's own type, style class and id, and its attributes if asked, then climbs the
 * ancestors to satisfy the parent elements in m_parents, nearest first. States are not part of
 * that match; they have their own test in StateSelector and only add to the weight. A default
 * symbol means "no condition" throughout.
 */
#include "Vela/Selector.h"
#include "Vela/Bar.h"

#include "Vela/Widget.h"

namespace Orvo::Vela {

namespace {
orvo::symbol intern(const std::string& text)
{
    return text.empty() ? orvo::symbol() : orvo::symbol(text);
}
} // namespace

void ClassSelector::set(const std::string& type, const std::string& styleClass, const std::string& id)
{
    m_type = intern(type);
    m_styleClass = intern(styleClass);
    m_id = intern(id);
}

// A template class also matches by its bare name: type "Bar" fits "Bar<int>" because the bracket
// sits at index 3, the length of the type. "Barrel<int>" has it at 6 and fails.
bool ClassSelector::doesClassIDapply(orvo::symbol className) const
{
    if (m_type == orvo::symbol() || m_type == className)
        return true;
    const std::string& name = className.string();
    const std::string& type = m_type.string();
    std::string::size_type angle = name.find('<');
    return angle != std::string::npos && angle == type.size() && name.compare(0, angle, type) == 0;
}

bool ClassSelector::doesWidgetApply(const Widget& widget) const
{
    if (m_id != orvo::symbol() && m_id != widget.getIdSymbol())
        return false;
    if (m_styleClass != orvo::symbol() && m_styleClass != widget.getStyleSymbol())
        return false;
    return doesClassIDapply(widget.getClass());
}

// The parts lie far apart so that a stronger kind outranks a weaker one: type and style class give
// 0x10001, an id alone 0x1000000.
uint32_t ClassSelector::weight() const
{
    uint32_t weight = 0;
    if (m_type != orvo::symbol())
        weight += 1;
    if (m_styleClass != orvo::symbol())
        weight += 0x10000;
    if (m_id != orvo::symbol())
        weight += 0x1000000;
    return weight;
}

// The same name and operator again replaces the value; different operators on one name add up, and
// all must hold.
void AttibuteSelector::setAttribute(orvo::symbol name, eRule op, const std::string& value)
{
    m_conditions[name][op] = value;
}

namespace {

// Bars answer whether they pack horizontally; other widgets have no such attribute.
AttibuteSelector::tValue isBarOrSliderHorizonzal(const Widget& widget)
{
    if (const auto* bar = dynamic_cast<const Bar*>(&widget))
        return bar->isHorizontal();
    return AttibuteSelector::tDoesntExist{};
}

} // namespace

namespace {

std::string attributeText(const orvo::symbol& value)
{
    return value.string();
}
std::string attributeText(const std::string& value)
{
    return value;
}

} // namespace

// The getter is a template argument, so each table row can hold a plain function pointer. The
// attributeText overloads accept both symbols and strings.
template <auto Member> AttibuteSelector::tValue AttibuteSelector::getWidgetAttribute(const Widget& widget)
{
    return attributeText((widget.*Member)());
}

// The row with the default symbol ends the table; doesBuiltInApply relies on it to stop.
const AttibuteSelector::tDescriptor AttibuteSelector::s_Descriptors[] = {
    {orvo::symbol(std::string("getClass")), &getWidgetAttribute<&Widget::getClass>},
    {orvo::symbol(std::string("getStyle")), &getWidgetAttribute<&Widget::getStyle>},
    {orvo::symbol(std::string("getId")), &getWidgetAttribute<&Widget::getId>},
    {orvo::symbol(std::string("isHorizontal")), &isBarOrSliderHorizonzal},
    {orvo::symbol(), nullptr},
};

bool AttibuteSelector::doesApply(const Widget& widget) const
{
    const AttributesMap& own = widget.getAttributes();
    for (const auto& condition : m_conditions) {
        auto found = own.find(condition.first);
        // The widget's own attribute hides a built-in one of the same name, even when its value
        // fails to match.
        if (found != own.end()) {
            // The index names the variant alternative outright instead of leaving the choice to
            // conversion.
            if (!doesMatch(tValue(std::in_place_index<2>, found->second), condition.second))
                return false;
        } else if (!doesBuiltInApply(widget, condition)) {
            return false;
        }
    }
    return true;
}

bool AttibuteSelector::doesBuiltInApply(const Widget& widget, const tConditions::value_type& condition)
{
    for (const tDescriptor* row = s_Descriptors; row->name != orvo::symbol(); ++row)
        if (row->name == condition.first)
            return doesMatch(row->compute(widget), condition.second);
    // An unknown attribute fails the condition, even one that asks for "not equals".
    return false;
}

bool AttibuteSelector::tCheckValueVisitor::operator()(bool truth) const
{
    // Any expected text other than "true" and "yes" stands for false.
    return truth == (expected == "true" || expected == "yes");
}

bool AttibuteSelector::tCheckValueVisitor::operator()(const std::string& text) const
{
    switch (op) {
    case eEquals:
        return text == expected;
    case eBeginsWith:
        return text.compare(0, expected.size(), expected) == 0;
    case eEndsWith:
        // Without the size test the subtraction would wrap around and compare would throw. For
        // "toolbar" and "bar" the comparison starts at 7 - 3 = 4.
        return text.size() >= expected.size() &&
               text.compare(text.size() - expected.size(), expected.size(), expected) == 0;
    case eContains:
        return text.find(expected) != std::string::npos;
    case eNotEquals:
        return text != expected;
    }
    return true;
}

bool AttibuteSelector::doesMatch(const tValue& value, const tOperators& operators)
{
    for (const auto& [op, expected] : operators)
        if (!std::visit(tCheckValueVisitor{op, expected}, value))
            return false;
    return true;
}

// m_conditions uses the same indexes as this table, so a new row also needs kStateCount to grow.
const StateSelector::tStateDescriptor StateSelector::s_StateDescriptors[kStateCount] = {
    {orvo::symbol(std::string("enabled")), [](const Widget& w) { return w.isEnabled(); }},
    {orvo::symbol(std::string("selected")), [](const Widget& w) { return w.isSelected(); }},
    {orvo::symbol(std::string("down")), [](const Widget& w) { return w.isDown(); }},
    {orvo::symbol(std::string("over")), [](const Widget& w) { return w.isOver(); }},
    {orvo::symbol(std::string("focus")), [](const Widget& w) { return w.isFocus(); }},
    {orvo::symbol(std::string("input")), [](const Widget& w) { return w.isInput(); }},
    {orvo::symbol(std::string("dormant")), [](const Widget& w) { return w.isDormant(); }},
};

// A later call for the same state replaces the earlier one; an unlisted name changes nothing.
void StateSelector::setState(orvo::symbol name, bool mustHold)
{
    for (int i = 0; i < kStateCount; ++i) {
        if (s_StateDescriptors[i].name == name) {
            m_conditions[i] = mustHold ? eMustHold : eMustNotHold;
            return;
        }
    }
}

bool StateSelector::doesApply(const Widget& widget) const
{
    for (int i = 0; i < kStateCount; ++i) {
        if (m_conditions[i] == eNoCondition)
            continue;
        if (s_StateDescriptors[i].holds(widget) != (m_conditions[i] == eMustHold))
            return false;
    }
    return true;
}

uint32_t StateSelector::weight() const
{
    uint32_t weight = 0;
    for (int32_t condition : m_conditions)
        if (condition != eNoCondition)
            weight += 0x100;
    return weight;
}

Selector::tParentSelector::tParentSelector(const std::string& type, const std::string& styleClass,
                                           const std::string& id, bool directChild)
    : m_bDirectChild(directChild)
{
    m_class.set(type, styleClass, id);
}

Selector::Selector(int32_t line, const std::string& sourceName)
    : m_sourceName(intern(sourceName)), m_iSourceLine(line)
{
}

bool Selector::doesWidgetApply(const Widget& widget, bool withAttributes) const
{
    if (!m_class.doesWidgetApply(widget))
        return false;
    if (withAttributes && !m_attributes.doesApply(widget))
        return false;
    // Each round restarts the parent search one ancestor higher. With no parent elements the first
    // round succeeds at once, so front() below is reached only when the list has entries.
    for (const Widget* start = &widget; start; start = start->getParent()) {
        const Widget* cursor = start;
        if (doesClassChainApply(cursor, withAttributes))
            return true;
        if (!cursor)
            return false; // the ancestors ran out
        // Take element A, then B as direct child, over ancestors A, X, A, B. The first round fails
        // at X; the second starts from the lower A, finds the upper A and then B.
        if (m_parents.front().m_bDirectChild)
            return false;
        // Search the first element further up: a later direct-child element may then succeed.
    }
    return false;
}

// Returns true without matching if no element has attribute conditions. Otherwise the whole match
// is repeated, since the attributes may call for a different ancestor than the classes alone.
bool Selector::doAttributesApply(const Widget& widget) const
{
    bool any = !m_attributes.empty();
    for (const tParentSelector& parent : m_parents)
        any = any || !parent.m_attributes.empty();
    return !any || doesWidgetApply(widget, true);
}

// Moves the caller's cursor: after a failure, null means the ancestors ran out, while a widget
// means a direct-child element failed there.
bool Selector::doesClassChainApply(const Widget*& cursor, bool withAttributes) const
{
    for (const tParentSelector& element : m_parents) {
        cursor = cursor->getParent();
        for (;;) {
            if (!cursor)
                return false;
            if (element.m_class.doesWidgetApply(*cursor) &&
                (!withAttributes || element.m_attributes.doesApply(*cursor)))
                break;
            if (element.m_bDirectChild)
                return false;
            cursor = cursor->getParent();
        }
    }
    return true;
}

uint32_t Selector::weight() const
{
    uint32_t weight = m_class.weight() + m_attributes.weight() + m_states.weight();
    for (const tParentSelector& parent : m_parents)
        weight += parent.m_class.weight() + parent.m_attributes.weight();
    return weight;
}

} // namespace Orvo::Vela
