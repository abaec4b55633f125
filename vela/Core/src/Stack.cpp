// Stack: one shown page among its children.
#include "Vela/Stack.h"

#include "Vela/PanelDrawer.h"

namespace Orvo::Vela {

Stack::Stack() = default;

// Each call installs a new paint functor that owns its PanelDrawer, so nothing is shared between
// stacks.
Stack& Stack::style(const char* styleClass)
{
    setPaintFunctor([drawer = PanelDrawer()](const Stack& stack, PaintContext& context) {
        drawer.drawPanelItem(stack, context);
    });
    setInvalid(0);
    styleDefault(styleClass);
    return *this;
}

orvo::symbol Stack::getClassStatic()
{
    // Built on first use, so it does not depend on the order in which statics are initialised.
    static const orvo::symbol sc_sId("Stack");
    return sc_sId;
}

orvo::symbol Stack::getClass() const
{
    return getClassStatic();
}

// Only requests a layout; pages are switched in onAlign. The index is not checked, and one that
// fits no child leaves all aligned children inactive.
void Stack::setTop(int index)
{
    if (index == m_iTop)
        return;
    m_iTop = index;
    setAlign();
}

void Stack::setSizeToTop()
{
    if (m_iTop < 0 || static_cast<std::size_t>(m_iTop) >= m_collChilds.size())
        return;
    const Widget& top = *m_collChilds[static_cast<std::size_t>(m_iTop)];
    const Margin& o = top.getOuterMargin();
    // The inverse of the sizing in onAlign: a page 100 wide with outer margins of 2 and own
    // margins of 5 gives 114, from which onAlign gets 100 again.
    setSize(Vosk::Point{o.left + o.right + top.getSize().x + m_margin.right + m_margin.left,
                        o.top + o.bottom + top.getSize().y + m_margin.bottom + m_margin.top});
}

void Stack::onAlign()
{
    // By index, holding each child: activation may run hooks that change the child list.
    for (std::size_t i = 0; i < m_collChilds.size(); ++i) {
        const Ptr child = m_collChilds[i];
        // Such children keep their position, size and active state, even at the top index.
        if (child->isNoAlign())
            continue;
        // The sign is tested before the cast, which would turn a negative index into a huge one.
        if (m_iTop >= 0 && i == static_cast<std::size_t>(m_iTop)) {
            const Margin& o = child->getOuterMargin();
            child->setPos(Vosk::Point{o.left, o.top});
            child->setSize(Vosk::Point{m_ptSize.x - m_margin.left - m_margin.right - o.right - o.left,
                                       m_ptSize.y - m_margin.top - m_margin.bottom - o.bottom - o.top});
            child->setActive(true);
        } else {
            child->setActive(false);
        }
    }
}

} // namespace Orvo::Vela
