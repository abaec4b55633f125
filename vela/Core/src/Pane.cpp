// Pane: construction, the root and the overlays, the addressed widgets and the platform operations
// of the plain pane. Routing is in PaneRouting.cpp, timers, layout and painting in PaneUpdate.cpp.
#include "Vela/Pane.h"

#include <algorithm>

#include "Vela/DesignWidget.h"
#include "Vela/StyleEngine.h"

namespace Orvo::Vela {

using Vosk::Point;
using Vosk::Rect;

Pane::Pane()
{
    DesignWidget::paneCreated(this);
}

// The root may be shared with others and outlive the pane, so it is told first.
Pane::~Pane()
{
    if (m_pRoot)
        m_pRoot->paneDestroyed();
    DesignWidget::paneDestroyed(this);
}

// --- Platform operations of the plain pane ---------------------------------------------------------------

Rect Pane::getOverlayArea() const
{
    return Rect{0, 0, m_size.x, m_size.y};
}

// The plain pane has no separate overlay surface to repaint, so the whole root is invalidated.
void Pane::invalidateOverlayArea()
{
    if (m_pRoot)
        m_pRoot->setInvalid(0);
}

void Pane::setCursor(eStdCursor) {}

void Pane::setCursorPos(const Point&) {}

void Pane::setCursor(void*) {}

void Pane::resetCursor() {}

// Pane, window and screen coordinates are the same here, so points pass through unchanged.
Point Pane::translateToScreen(Point point) const
{
    return point;
}

Point Pane::translateToWindow(Point point) const
{
    return point;
}

Mirra::WindowBase* Pane::getWindow()
{
    return nullptr;
}

void Pane::startRelativeMouseMove() {}

void Pane::stopRelativeMouseMove() {}

std::string Pane::getTextFromClipboard()
{
    return std::string();
}

void Pane::copyToClipboard(const std::string&) {}

void Pane::textInputStart(Mirra::TextInputBase*) {}

void Pane::textInputEnd() {}

void Pane::textInputResetMarkedRange() {}

void Pane::openFileDialog(bool, const std::string&, const boost::filesystem::path&,
                          std::function<void(const boost::filesystem::path&)>)
{
}

void Pane::setModalKeyInput(bool) {}

void Pane::setKeyFocus() {}

void Pane::killFocus() {}

// --- Root and overlays ----------------------------------------------------------------------------------

void Pane::setRoot(std::shared_ptr<Widget> root, const std::string& name)
{
    eraseAllOverlayWidgets();
    if (m_pRoot) {
        // setPane(nullptr) leads to onWidgetRemoved, which resets m_pRoot. Without this second
        // reference the widget could be destroyed during its own call.
        const std::shared_ptr<Widget> old = m_pRoot;
        old->setPane(nullptr);
    }
    m_pRoot = std::move(root);
    if (m_pRoot) {
        // Keeps the new root alive through the calls below, even if one of them replaces m_pRoot.
        // A null root skips all this and leaves the pane empty.
        const std::shared_ptr<Widget> held = m_pRoot;
        held->setPane(this);
        held->m_id = orvo::symbol(name);
        held->setSize(m_size);
        held->setStyleSheetChanged();
        held->setAlign();
        forceAlign();
    }
}

void Pane::eraseAllOverlayWidgets()
{
    // Starts from the front each time instead of iterating, because eraseChild can change the list
    // through onWidgetRemoved. Each pass takes the first widget off the list, so the loop ends.
    while (!m_collOverlays.empty()) {
        const std::shared_ptr<Widget> first = m_collOverlays.front();
        if (Widget* parent = first->getParent())
            parent->eraseChild(first);
        // Still listed when it had no parent or never belonged to this pane.
        if (!m_collOverlays.empty() && m_collOverlays.front() == first)
            removeOverlayWidget(*first);
    }
}

void Pane::addOverlayWidget(std::shared_ptr<Widget> widget)
{
    if (!widget)
        return;
    // Adding a listed widget again moves it to the end. If it was the only one,
    // overlaySignal(false) and then overlaySignal(true) are sent, as the signal marks each change
    // between empty and not empty.
    removeOverlayWidget(*widget);
    const bool wasEmpty = m_collOverlays.empty();
    m_collOverlays.push_back(std::move(widget));
    if (wasEmpty)
        overlaySignal(true);
}

void Pane::removeOverlayWidget(Widget& widget)
{
    auto it = std::find_if(m_collOverlays.begin(), m_collOverlays.end(),
                           [&](const std::shared_ptr<Widget>& w) { return w.get() == &widget; });
    if (it == m_collOverlays.end())
        return;
    // The list's reference may be the last one; release it after the bookkeeping.
    const std::shared_ptr<Widget> held = std::move(*it);
    m_collOverlays.erase(it);
    if (m_collOverlays.empty())
        overlaySignal(false);
}

void Pane::loadDefaultStyleSheet(const std::string& name)
{
    StyleEngine::get().loadDefault(name);
    // Without a root there is nothing to mark; setRoot marks a later root itself.
    if (m_pRoot)
        m_pRoot->setStyleSheetChanged();
}

// --- Addressed widgets ----------------------------------------------------------------------------------

void Pane::invalidateWidget(Widget* w)
{
    if (w)
        w->setInvalid(0);
}

// Leaving a widget asks only for kFlagCanOver, so one that was disabled in the meantime is still
// repainted without its hover look.
void Pane::setOver(const std::shared_ptr<Widget>& widget)
{
    Widget* w = widget.get();
    if (w == m_pOver)
        return;
    if (m_pOver && m_pOver->hasFlags(Widget::kFlagCanOver))
        m_pOver->setInvalid(0);
    m_pOver = w;
    if (w && w->hasFlags(Widget::kFlagCanOver | Widget::kBothEnabled))
        w->setInvalid(0);
}

void Pane::setDown(const std::shared_ptr<Widget>& widget)
{
    Widget* w = widget.get();
    if (w == m_pDown)
        return;
    invalidateWidget(m_pDown);
    m_pDown = w;
    invalidateWidget(w);
}

// Climbs from w to the nearest widget that can take the focus. If there is none, the focus stays
// where it was. setKeyFocus runs even when the focus hasn't changed, as long as some widget has
// it.
void Pane::assignFocusFrom(Widget& w)
{
    Widget* candidate = &w;
    while (candidate && !candidate->hasFlags(Widget::kFlagCanFocus))
        candidate = candidate->m_pParent;
    if (candidate && candidate != m_pFocus) {
        invalidateWidget(m_pFocus);
        m_pPrevFocus = m_pFocus;
        m_pFocus = candidate;
        candidate->setInvalid(0);
    }
    if (m_pFocus)
        setKeyFocus();
}

// Gives key input to the widget or its nearest ancestor with kFlagTakesKeys. If the climb ends at
// the topmost widget without finding one, next stays null and the current input is cleared, just
// as for a null widget.
void Pane::setInput(const std::shared_ptr<Widget>& widget)
{
    Widget* w = widget.get();
    if (w == m_pInput)
        return;
    Widget* next = nullptr;
    if (w) {
        Widget* candidate = w;
        while (!candidate->hasFlags(Widget::kFlagTakesKeys) && candidate->m_pParent)
            candidate = candidate->m_pParent;
        if (candidate == m_pInput)
            return;
        if (candidate->hasFlags(Widget::kFlagTakesKeys | Widget::kBothEnabled))
            next = candidate;
    } else if (!m_pInput) {
        return;
    }
    // m_pInput is switched before any onInput call, so both handlers already see the new state.
    Widget* old = m_pInput;
    m_pInput = next;
    setModalKeyInput(next != nullptr);
    if (old) {
        old->setInvalid(0);
        old->onInput();
    }
    if (!next)
        return;
    // Holds the widget while focus and input handlers run, as these may remove it from the tree.
    const std::shared_ptr<Widget> held = next->shared_from_this();
    assignFocusFrom(*held);
    held->setInvalid(0);
    held->onInput();
}

// The pane refers to its widgets by plain pointers, so those cleared here must not go on pointing
// to w once it has left.
void Pane::onWidgetRemoved(Widget& w)
{
    if (m_pEntered == &w)
        m_pEntered = nullptr;
    if (m_pRoot.get() == &w)
        m_pRoot.reset(); // the widget holds itself while it leaves (Widget::setPane)
    if (m_pOver == &w)
        m_pOver = nullptr;
    if (m_pDown == &w) {
        w.setInvalid(0);
        m_pDown = nullptr;
    }
    if (m_pFocus == &w) {
        // Cleared before assignFocusFrom, which copies m_pFocus to m_pPrevFocus when it finds a
        // new holder; otherwise the leaving widget would be stored there.
        m_pFocus = nullptr;
        if (Widget* parent = w.m_pParent) {
            const std::shared_ptr<Widget> held = parent->shared_from_this();
            assignFocusFrom(*held);
        }
    }
    if (m_pInput == &w)
        m_pInput = nullptr;
    removeOverlayWidget(w);
    auto timer = m_collTimers.find(&w);
    // The entry stays in the map with the value 0, so iterators into m_collTimers remain valid.
    if (timer != m_collTimers.end())
        timer->second = 0;
    if (m_pMouseFilterOwner == &w)
        m_fnMouseFilter = nullptr;
}

} // namespace Orvo::Vela
