// Widget: the tree, pane attachment and activation, states, focus, identity, style requests and the
// widget timer. Geometry and layout are in WidgetLayout.cpp, invalidation and painting in
// WidgetPaint.cpp.
#include "Vela/Widget.h"

#include <algorithm>

#include "Vela/Pane.h"
#include "Vela/StyleEngine.h"

namespace Orvo::Vela {

std::uint32_t Widget::s_uDefaultInvalidAspects = 0xFFFFFFFFu;

namespace {
std::size_t s_liveWidgets = 0;
}

Widget::Widget()
{
    ++s_liveWidgets;
}

// The children are detached while this object is still whole. The caches are keyed by address, so
// the entries must go before the memory can be reused.
Widget::~Widget()
{
    --s_liveWidgets;
    clearChildren();
    removeFromCache();
    StyleEngine& engine = StyleEngine::get();
    engine.eraseDrawingCache(*this);
    engine.eraseFromPropertyCaches(*this);
}

std::size_t Widget::liveCount()
{
    return s_liveWidgets;
}

// --- Default hooks ---------------------------------------------------------------------------------

bool Widget::isDormant() const
{
    return false;
}

void Widget::onCustomProcess(bool) {}

void Widget::onAlign() {}

void Widget::onPostPaintAlign() {}

void Widget::onShow(bool) {}

void Widget::onPaint(PaintContext&) {}

bool Widget::filterMouseEvent(bool, unsigned, Mirra::MouseEventData*)
{
    return false;
}

bool Widget::filterDragDropRequestEvent(bool, unsigned, Mirra::DragDropRequestEventData*)
{
    return false;
}

void Widget::onMouse(unsigned, Mirra::MouseEventData*) {}

// Travels up the parents until an override handles it; at the root it is dropped.
void Widget::onWheel(Mirra::MouseWheelEventData* data)
{
    if (m_pParent)
        m_pParent->onWheel(data);
}

bool Widget::onKey(unsigned, Mirra::KeyEventData*)
{
    return false;
}

void Widget::onTimer() {}

void Widget::onInput() {}

void Widget::onChildsAligned() {}

// --- Tree --------------------------------------------------------------------------------------------

bool Widget::isSelfOrAncestorOf(const Widget* w) const
{
    // Walks up from w, so null gives false.
    for (; w; w = w->m_pParent)
        if (w == this)
            return true;
    return false;
}

// Keeps the rule that each widget's count covers the post-paint flags of its descendants, not its
// own. It is called on the parent: a child with the flag set and a count of 2 changes the parent
// and all further ancestors by 3.
void Widget::addPostPaintCount(int delta)
{
    if (!delta)
        return;
    for (Widget* w = this; w; w = w->m_pParent)
        w->m_iPostPaintCount += delta;
}

// Returns false with nothing changed for a null child or one that would close a loop. A child that
// already has a parent is taken out there first, so inserting it again under the same parent moves
// it to the end of the list.
bool Widget::insertChildWidget(const Ptr& child, const std::string& name)
{
    // A widget cannot become a child of itself or of its own descendants.
    if (!child || child->isSelfOrAncestorOf(this))
        return false;
    // Hold the child: `child` may refer to the old parent's own list entry.
    Ptr held = child;
    held->m_id = orvo::symbol(name);
    if (Widget* old = held->m_pParent) {
        auto it = std::find(old->m_collChilds.begin(), old->m_collChilds.end(), held);
        if (it != old->m_collChilds.end())
            old->eraseChild(it);
    }
    held->m_pParent = this;
    held->setPane(m_pPane);
    held->setStyleSheetChanged();
    StyleEngine::get().eraseFromPropertyCaches(*this);
    setAlign();
    m_collChilds.push_back(held);
    m_collChildsByZIndex.clear();
    addPostPaintCount(((held->m_uFlags & kFlagPostPaint) ? 1 : 0) + held->m_iPostPaintCount);
    return true;
}

bool Widget::eraseChild(const Ptr& child)
{
    return eraseChild(std::find(m_collChilds.begin(), m_collChilds.end(), child));
}

bool Widget::eraseChild(Children::const_iterator it)
{
    if (it == m_collChilds.end())
        return false;
    // This reference keeps the child alive while it is detached. Its parent pointer is cleared
    // only after setPane, so the onShow hook still sees the parent.
    Ptr child = std::move(*it);
    m_collChilds.erase(it);
    m_collChildsByZIndex.clear();
    addPostPaintCount(-(((child->m_uFlags & kFlagPostPaint) ? 1 : 0) + child->m_iPostPaintCount));
    child->setPane(nullptr);
    child->m_pParent = nullptr;
    setAlign();
    return true; // `child` goes last, which may destroy it
}

void Widget::clearChildren()
{
    // All children are detached before the first one is released.
    for (const Ptr& child : m_collChilds) {
        child->setPane(nullptr);
        child->m_pParent = nullptr;
    }
    // The ancestors counted the same descendants, so they lose the same amount.
    const int old = m_iPostPaintCount;
    m_iPostPaintCount = 0;
    if (m_pParent)
        m_pParent->addPostPaintCount(-old);
    // The list is swapped out first, so that a child's destructor finds this widget already
    // without children.
    Children released;
    released.swap(m_collChilds);
    while (!released.empty())
        released.pop_back(); // last child first
    m_collChildsByZIndex.clear();
    setAlign();
}

// Equal sizes count as up to date. A change that keeps the number of children, such as a new z
// index, therefore has to clear the sorted list itself. Children with the same index stay in
// insertion order.
void Widget::recreateChildrenByZIndexCollection() const
{
    if (m_collChildsByZIndex.size() == m_collChilds.size())
        return;
    m_collChildsByZIndex = m_collChilds;
    std::stable_sort(m_collChildsByZIndex.begin(), m_collChildsByZIndex.end(),
                     [](const Ptr& a, const Ptr& b) { return a->m_iZIndex < b->m_iZIndex; });
}

void Widget::toFront()
{
    if (!m_pParent)
        return;
    // Brings the sorted list up to date, so that its last entry has the highest index.
    m_pParent->recreateChildrenByZIndexCollection();
    const int top = m_pParent->m_collChildsByZIndex.back()->m_iZIndex;
    if (m_iZIndex == top + 1)
        return;
    m_iZIndex = top + 1;
    setParentAlign();
    m_pParent->m_collChildsByZIndex.clear();
}

// --- Pane attachment -----------------------------------------------------------------------------------

void Widget::setPane(Pane* pane)
{
    // The children come before the equality test, so the subtree is brought into line even if this
    // widget already has the pane.
    for (const Ptr& child : m_collChilds)
        child->setPane(pane);
    if (pane == m_pPane)
        return;
    // Leaving the pane may drop the pane's own reference (the root); stay alive to the end.
    const Ptr self = weak_from_this().lock();
    if (Pane* old = m_pPane) {
        // Both calls run while m_pPane still names the old pane, so the hook can use it.
        onShow(false);
        old->onWidgetRemoved(*this);
    }
    m_pPane = pane;
    // Without the shown flag, the next activation calls onShow(true) again.
    m_uFlags &= ~kFlagShown;
}

// Only drops the pointers down the tree. No hooks run and nothing is reported to the pane, unlike
// in setPane.
void Widget::paneDestroyed()
{
    m_pPane = nullptr;
    for (const Ptr& child : m_collChilds)
        child->paneDestroyed();
}

// Switches a subtree on or off and attaches it to the pane where needed. The hooks run only when
// the shown flag changes, and this widget's hooks run before those of its children. A widget
// activated directly reads the parent flag from its parent; one reached from above gets it from
// the call.
void Widget::activate(Pane& pane, bool active, bool fromParent)
{
    if (m_pPane != &pane) {
        m_pPane = &pane;
        m_uFlags |= kFlagStyleChanged;
        StyleEngine::get().eraseFromPropertyCaches(*this);
    }
    if (fromParent) {
        setFlag(kFlagParentActive, active);
        if (m_bFloating)
            setInvalid(0);
    } else if (active && m_pParent) {
        setFlag(kFlagParentActive, m_pParent->hasFlags(kInUse));
    }
    if (active != ((m_uFlags & kFlagShown) != 0)) {
        if (!active) {
            // Input and focus must leave the subtree before it is hidden, even if a descendant
            // holds them.
            if (Widget* focus = pane.m_pFocus; focus && isSelfOrAncestorOf(focus)) {
                pane.setInput(nullptr);
                pane.killFocus();
            }
        }
        setFlag(kFlagShown, active);
        onShow(active);
        onCustomProcess(active);
    }
    // By index, holding each child: a hook may change the child list.
    for (std::size_t i = 0; i < m_collChilds.size(); ++i) {
        const Ptr child = m_collChilds[i];
        // Hiding reaches all children, while showing skips those that are not active themselves.
        if (!active)
            child->activate(pane, false, true);
        else if (child->m_uFlags & kFlagActive)
            child->activate(pane, true, true);
    }
}

// --- States ------------------------------------------------------------------------------------------

void Widget::setActive(bool active)
{
    const bool changed = active != ((m_uFlags & kFlagActive) != 0);
    if (changed)
        setFlag(kFlagActive, active);
    if (m_pParent) {
        const bool parentInUse = m_pParent->hasFlags(kInUse);
        // One request to the parent covers both flag changes, hence the early return.
        if (parentInUse != ((m_uFlags & kFlagParentActive) != 0)) {
            setFlag(kFlagParentActive, parentInUse);
            setParentAlign();
            return;
        }
    }
    if (changed)
        setParentAlign();
}

// Only repaints; unlike setActive it asks for no new alignment.
void Widget::setVisible(bool visible)
{
    if (visible == ((m_uFlags & kFlagVisible) != 0))
        return;
    setFlag(kFlagVisible, visible);
    setInvalid(0);
}

void Widget::setEnabled(bool enabled)
{
    // Compared with the own flag: under a disabled parent the request must still be kept, so that
    // the widget stays disabled when the parent is enabled again.
    if (enabled == ((m_uFlags & kFlagEnabled) != 0))
        return;
    setFlag(kFlagEnabled, enabled);
    setAlign();
}

void Widget::setSelected(bool selected)
{
    if (selected == ((m_uFlags & kFlagSelected) != 0))
        return;
    setFlag(kFlagSelected, selected);
    setInvalid(0);
}

void Widget::setCanOver(bool canOver)
{
    setFlag(kFlagCanOver, canOver);
    // Otherwise isOver() would stay true until the pane chose another widget.
    if (!canOver && m_pPane && m_pPane->m_pOver == this)
        m_pPane->m_pOver = nullptr;
}

void Widget::setNoAlign(bool noAlign)
{
    setFlag(kFlagNoAlign, noAlign);
}

bool Widget::isDown() const
{
    // Both conditions are needed: the pane's down widget alone does not mean that the left button
    // is still held.
    return m_pPane && m_pPane->m_pDown == this && m_pPane->m_buttonPressed[Mirra::kMouseButtonLeft];
}

bool Widget::isOver() const
{
    return m_pPane && m_pPane->m_pOver == this;
}

bool Widget::isFocus() const
{
    return m_pPane && m_pPane->m_pFocus == this;
}

bool Widget::isInput() const
{
    return m_pPane && m_pPane->m_pInput == this;
}

void Widget::setFocus()
{
    if (!m_pPane)
        return;
    Pane& pane = *m_pPane;
    pane.setInput(nullptr);
    // Holds the widget through the focus change. It has to be owned by a shared pointer, or this
    // call throws.
    const Ptr self = shared_from_this();
    pane.assignFocusFrom(*self);
}

// --- Identity and style --------------------------------------------------------------------------------

void Widget::setStyle(const Vosk::CharSequence& styleClass)
{
    m_style = orvo::symbol(styleClass.data() ? styleClass.data() : "", styleClass.size());
    // Drops the cached rules of the whole subtree, so the next lookup matches them against the new
    // class.
    removeFromCache();
}

void Widget::setAttribute(const std::string& name, const std::string& value)
{
    // The cached rule lists can stay, because the manager tests attributes at each lookup. The
    // subtree is only marked when the attribute set reports true.
    if (m_attributes.setAttribute(orvo::symbol(name), value))
        setStyleSheetChanged();
}

// Marks the whole subtree and requests alignment; onStyleSheetChanged is not called from here.
void Widget::setStyleSheetChanged()
{
    m_uFlags |= kFlagStyleChanged;
    setAlign();
    for (const Ptr& child : m_collChilds)
        child->setStyleSheetChanged();
}

void Widget::reloadStyleSheetValues()
{
    onStyleSheetChanged();
}

void Widget::removeFromCache() const
{
    // A widget without a pane has no serving sheet to clean, but its children are still visited.
    if (m_pPane)
        StyleEngine::get().eraseFromServingCache(*this);
    for (const Ptr& child : m_collChilds)
        child->removeFromCache();
}

const Property* Widget::findStyleProperty(orvo::symbol name) const
{
    // Without a pane there is no serving sheet, so the engine is not asked and the caller gets
    // null.
    if (!m_pPane)
        return nullptr;
    return StyleEngine::get().findProperty(*this, name);
}

// --- Timer -------------------------------------------------------------------------------------------

void Widget::setTimer(int ticks)
{
    // Negative values count as 0, which stops the timer.
    if (ticks < 0)
        ticks = 0;
    if (!m_pPane) {
        // Without a pane there is no timer table yet, so the request is kept in the widget.
        m_iPendingTimer = ticks;
        return;
    }
    if (ticks == 0) {
        // Stopping writes 0 instead of erasing the entry, which leaves iterators into the pane's
        // table valid. A widget without an entry gets none.
        auto it = m_pPane->m_collTimers.find(this);
        if (it != m_pPane->m_collTimers.end())
            it->second = 0;
        m_iPendingTimer = 0;
        return;
    }
    m_pPane->m_collTimers[this] = ticks;
}

void Widget::orPaneUpdate(unsigned bits) const
{
    if (m_pPane)
        m_pPane->requestUpdate(bits);
}

} // namespace Orvo::Vela
