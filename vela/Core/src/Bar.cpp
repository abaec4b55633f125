// Bar: packing along one axis, the flexible child and the automatic sizes.
#include "Vela/Bar.h"

#include <algorithm>

#include <fmt/format.h>

#include "Vela/StyleEngine.h"
#include "Vela/StyleProperties.h"
#include "Vela/StyleSheetErrorsLogSource.h"

namespace Orvo::Vela {

namespace {

// Visibility is not part of this test; getExtent checks it separately.
bool isPacked(const Widget& child)
{
    return child.hasFlags(Widget::kInUse) && !child.isNoAlign();
}

} // namespace

Bar::Bar() = default;

Bar& Bar::style(eWidgetAlignment direction, const char* styleClass)
{
    if (direction != m_eDirection) {
        m_eDirection = direction;
        setAlign();
    }
    setPaintFunctor([](const Bar& bar, PaintContext& context) { bar.m_drawer.drawPanelItem(bar, context); });
    setInvalid(0);
    styleDefault(styleClass);
    return *this;
}

orvo::symbol Bar::getClassStatic()
{
    // Created on the first call and shared by later ones.
    static const orvo::symbol sc_sId("Bar");
    return sc_sId;
}

orvo::symbol Bar::getClass() const
{
    return getClassStatic();
}

// The index refers to m_collChilds. A negative index, or one past the end, leaves the bar without
// a flexible child.
void Bar::setFlex(int index)
{
    if (index == m_iFlex)
        return;
    m_iFlex = index;
    setAlign();
}

int Bar::getExtent(bool withMargins) const
{
    const bool horizontal = isHorizontal();
    // A bar whose direction is neither horizontal, top nor bottom has no packing axis, so there is
    // nothing to sum.
    if (!horizontal && m_eDirection != kAlignTop && m_eDirection != kAlignBottom)
        return 0;
    // Each counted child adds one spacing, but there is one gap fewer than there are children, so
    // the sum starts one spacing short. Children of 30 and 40 with spacing 5 and no margins give
    // -5 + 35 + 45 = 75.
    int extent = -m_iSpacing;
    if (withMargins)
        extent += horizontal ? m_margin.right + m_margin.left : m_margin.bottom + m_margin.top;
    for (const Ptr& child : m_collChilds) {
        if (!isPacked(*child) || !child->isVisible())
            continue;
        const Margin& o = child->getOuterMargin();
        extent += horizontal ? child->getSize().x + o.right + o.left : child->getSize().y + o.bottom + o.top;
        extent += m_iSpacing;
    }
    return extent;
}

// Changes the size along the packing axis only and keeps the breadth, so it can be combined with
// setBreadthMax.
void Bar::setLengthByExtent()
{
    if (isHorizontal())
        setSize(Vosk::Point{getExtent(true), m_ptSize.y});
    else if (m_eDirection == kAlignTop || m_eDirection == kAlignBottom)
        setSize(Vosk::Point{m_ptSize.x, getExtent(true)});
}

// Sizes the bar across its packing axis to the broadest child in use, hidden and unaligned ones
// included. In a horizontal bar with margins of 4 above and below, children 20 high with outer
// margins 2 and 3, and 30 high without margins, give 30 + 8 = 38.
void Bar::setBreadthMax()
{
    const bool horizontal = isHorizontal();
    // Signed comparison: a child with negative outer margins can make its extent negative, and
    // such a child must not become the broadest.
    int breadth = 0;
    for (const Ptr& child : m_collChilds) {
        if (!child || !child->hasFlags(kInUse))
            continue;
        const Margin& o = child->getOuterMargin();
        const int extent =
            horizontal ? o.bottom + child->getSize().y + o.top : o.right + child->getSize().x + o.left;
        breadth = std::max(breadth, extent);
    }
    if (horizontal)
        setSize(Vosk::Point{m_ptSize.x, breadth + m_margin.bottom + m_margin.top});
    else
        setSize(Vosk::Point{breadth + m_margin.right + m_margin.left, m_ptSize.y});
}

Bar& Bar::styleBreadthMax()
{
    m_preAlignFunctor = &Bar::setBreadthMax;
    setChildsAlignedFunctor(&Bar::setBreadthMax);
    setAlign();
    // The functor set above fills the place that setLengthByExtent has in styleLengthByExtent, so
    // the flag goes off too and the bar accepts an arranged length again.
    m_bLengthByExtent = false;
    return *this;
}

Bar& Bar::styleLengthByExtent()
{
    m_bLengthByExtent = true;
    // The length is the sum of the children's sizes, so it is measured once they have been
    // aligned.
    setChildsAlignedFunctor(&Bar::setLengthByExtent);
    setAlign();
    return *this;
}

Bar& Bar::styleBreathMaxAndLengthByExtent()
{
    // styleLengthByExtent leaves this functor alone, so onAlign measures the breadth first and the
    // length follows from the aligned children.
    m_preAlignFunctor = &Bar::setBreadthMax;
    return styleLengthByExtent();
}

// Gives the flexible child the length that the others leave over. In a bar 200 wide with margins
// of 5 on both sides and spacing 4, packed children of 30 and 50 take 34 + 54 = 88, so a flexible
// child without margins gets 200 - 10 - 88 = 102. Its breadth is unchanged.
void Bar::alignFlexibleChild()
{
    if (m_iFlex < 0 || static_cast<std::size_t>(m_iFlex) >= m_collChilds.size())
        return;
    const Ptr flex = m_collChilds[static_cast<std::size_t>(m_iFlex)];
    if (!flex)
        return;
    const bool horizontal = isHorizontal();
    if (!horizontal && m_eDirection != kAlignTop && m_eDirection != kAlignBottom)
        return;
    int taken = 0;
    for (const Ptr& child : m_collChilds) {
        if (child == flex || !isPacked(*child))
            continue;
        const Margin& o = child->getOuterMargin();
        taken += horizontal ? child->getSize().x + o.right + o.left : child->getSize().y + o.bottom + o.top;
        taken += m_iSpacing;
    }
    const Margin& fo = flex->getOuterMargin();
    if (horizontal) {
        const int w = m_ptSize.x - m_margin.right - m_margin.left - taken - fo.right - fo.left;
        flex->setSize(Vosk::Point{w, flex->getSize().y});
    } else {
        const int h = m_ptSize.y - m_margin.top - m_margin.bottom - taken - fo.top - fo.bottom;
        flex->setSize(Vosk::Point{flex->getSize().x, h});
    }
}

void Bar::onAlign()
{
    // The order matters: the breadth may resize the bar, the flexible child is computed from the
    // bar's size, and arranging needs the final size of the children.
    if (m_preAlignFunctor)
        m_preAlignFunctor(*this);
    alignFlexibleChild();
    arrangeChilds(m_eDirection, m_iSpacing);
}

void Bar::onStyleSheetChanged()
{
    // Without a stylesheet value the current spacing stays. It is updated before the base class
    // reacts, so that code already finds the new value.
    m_iSpacing = getStyleProperty<int>(properties::spacing, m_iSpacing);
    Widget::onStyleSheetChanged();
    const bool horizontal = isHorizontal();
    // Only the breadth styles set this functor, so it also serves as the sign that the breadth is
    // automatic. The checks here only log and leave the layout as it is.
    if (m_preAlignFunctor)
        checkContradiction(horizontal ? properties::height : properties::width, "styleBreadthXXX");
    if (m_bLengthByExtent) {
        if (m_iFlex != -1)
            StyleSheetErrorsLogSource::log(fmt::format(" Layout contradiction - Bar {0} has a flexible "
                                                       "element, but is also computed automatically by "
                                                       "styleLengthXXX!!!",
                                                       getId()));
        checkContradiction(horizontal ? properties::width : properties::height, "styleLengthXXX");
    }
}

void Bar::checkContradiction(orvo::symbol property, const char* automatic) const
{
    const StyleSheet::tRuleRefs rules = Algorithm::collectPropertyRules(*this, property);
    if (rules.empty())
        return;
    // Only the first matching rule is reported, as source name and line.
    const Selector& where = rules.front()->first;
    StyleSheetErrorsLogSource::log(fmt::format(
        "Layout contradiction - {0} of Bar {1} is given at line {2} of the stylesheet but also computed "
        "automatically by {3}!!!",
        property.string(), getId(), fmt::format("{0}:{1}", where.m_sourceName.string(), where.m_iSourceLine),
        automatic));
}

void Bar::setArrangedWidth(int width)
{
    // The length follows from the children, so the one assigned by the parent is ignored. The
    // breadth is still accepted.
    if (m_bLengthByExtent && isHorizontal())
        return;
    Widget::setArrangedWidth(width);
}

void Bar::setArrangedHeight(int height)
{
    if (m_bLengthByExtent && !isHorizontal())
        return;
    Widget::setArrangedHeight(height);
}

} // namespace Orvo::Vela
