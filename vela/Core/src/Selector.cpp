#include "Vela/Selector.h"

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

bool ClassSelector::doesClassIDapply(orvo::symbol className) const
{
    if (m_type == orvo::symbol() || m_type == className)
        return true;
    const std::string& name = className.string();
    const std::string& type = m_type.string();
    std::string::size_type angle = name.find('<');
    return angle != std::string::npos && angle == type.size() && name.compare(0, angle, type) == 0;
}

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

void AttibuteSelector::setAttribute(orvo::symbol name, eRule op, const std::string& value)
{
    m_conditions[name][op] = value;
}

const orvo::symbol StateSelector::s_stateNames[kStateCount] = {
    orvo::symbol(std::string("enabled")), orvo::symbol(std::string("selected")),
    orvo::symbol(std::string("down")),    orvo::symbol(std::string("over")),
    orvo::symbol(std::string("focus")),   orvo::symbol(std::string("input")),
    orvo::symbol(std::string("dormant")),
};

void StateSelector::setState(orvo::symbol name, bool mustHold)
{
    for (int i = 0; i < kStateCount; ++i) {
        if (s_stateNames[i] == name) {
            m_conditions[i] = mustHold ? eMustHold : eMustNotHold;
            return;
        }
    }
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

uint32_t Selector::weight() const
{
    uint32_t weight = m_class.weight() + m_attributes.weight() + m_states.weight();
    for (const tParentSelector& parent : m_parents)
        weight += parent.m_class.weight() + parent.m_attributes.weight();
    return weight;
}

} // namespace Orvo::Vela
