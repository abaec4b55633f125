// Widget geometry: sizes, positions, margins, layout requests, the layout pass, packing, clip
// rectangles and the hit test.
#include <algorithm>

#include <Mirra/DragDropEventData.h>
#include <Mirra/Event.h>

#include "Vela/Pane.h"
#include "Vela/Widget.h"

namespace Orvo::Vela {

using Vosk::Point;
using Vosk::Rect;
using Vosk::Region;

// The rectangle is in the pane's coordinates and comes from m_ptAbsPos, which updateClipRect()
// derives, so after setPos() it still shows the old place until the clip is recomputed.
Rect Widget::getRect() const
{
    return Rect{m_ptAbsPos.x, m_ptAbsPos.y, m_ptAbsPos.x + m_ptSize.x, m_ptAbsPos.y + m_ptSize.y};
}

// Cuts the area inside the margins with the widget's own clip, so a child cannot show where this
// widget is itself cut off. At (10, 10) with size 100 x 60 and margins right 4, bottom 5, the
// inner area runs to (106, 65). The content offset moves children but does not shrink this area.
Rect Widget::getChildClipRect() const
{
    const Rect inner{m_ptAbsPos.x + m_margin.left, m_ptAbsPos.y + m_margin.top,
                     m_ptAbsPos.x + m_ptSize.x - m_margin.right, m_ptAbsPos.y + m_ptSize.y - m_margin.bottom};
    return m_rcClip.intersected(inner);
}

void Widget::setAlign()
{
    // With this flag the work is deferred: m_bAlignPending stays set until align() consumes it.
    // Without it, the clip is recomputed at once and both the widget and its parent are
    // invalidated.
    if (m_uFlags & kFlagAlignThroughPane) {
        if (m_pPane)
            m_pPane->m_uUpdate.exchange(Pane::kUpdateRepaint | Pane::kUpdateRelayout);
        m_bAlignPending = true;
        orPaneUpdate(Pane::kUpdateRepaint);
        m_uInvalidAspects.fetch_or(s_uDefaultInvalidAspects);
        return;
    }
    updateClipRectFromParent();
    setInvalid(0);
    if (m_pParent)
        m_pParent->setInvalid(0);
}

// Used when a change also affects how the parent places its children. The parent is asked first,
// and only for widgets whose layout is deferred to the pane.
void Widget::setParentAlign()
{
    if ((m_uFlags & kFlagAlignThroughPane) && m_pParent)
        m_pParent->setAlign();
    setAlign();
}

void Widget::setSize(const Point& size)
{
    // The minimum is applied before the maximum, so the maximum wins when they conflict: minimum
    // 18, maximum 12 and a request of 5 give 18, then 12. A maximum of 0 or less means no limit.
    Point s;
    s.x = std::max(m_ptMinSize.x, size.x);
    if (m_ptMaxSize.x > 0 && s.x > m_ptMaxSize.x)
        s.x = m_ptMaxSize.x;
    s.y = std::max(m_ptMinSize.y, size.y);
    if (m_ptMaxSize.y > 0 && s.y > m_ptMaxSize.y)
        s.y = m_ptMaxSize.y;
    // Compared after clamping, so a request that ends at the current size causes no new layout.
    // arrangeChilds() depends on this when it runs again over a settled layout.
    if (s == m_ptSize)
        return;
    const Point old = m_ptSize;
    m_ptSize = s;
    if (!isNoAlign()) {
        setParentAlign();
        return;
    }
    // A widget outside the packing does not move its siblings, so the parent only repaints the
    // area the old size covered. That area is stored relative to the parent, because
    // collectInvalidRegions() later shifts it by the parent's absolute position.
    if (m_pParent && isVisible() && m_pParent->isVisible()) {
        const Point rel{m_ptAbsPos.x - m_pParent->m_ptAbsPos.x, m_ptAbsPos.y - m_pParent->m_ptAbsPos.y};
        m_pParent->m_invalidRegion.addFast(Rect{rel.x, rel.y, rel.x + old.x, rel.y + old.y});
        m_pParent->orPaneUpdate(Pane::kUpdateRepaint);
    }
    setAlign();
}

void Widget::setPos(const Point& pos)
{
    if (pos == m_ptPos)
        return;
    // The vacated area has to be recorded before the position changes. Nothing is recorded while
    // the widget or its parent is invisible.
    if (m_pParent && isVisible() && m_pParent->isVisible()) {
        const Point rel{m_ptAbsPos.x - m_pParent->m_ptAbsPos.x, m_ptAbsPos.y - m_pParent->m_ptAbsPos.y};
        m_pParent->m_invalidRegion.addFast(Rect{rel.x, rel.y, rel.x + m_ptSize.x, rel.y + m_ptSize.y});
        m_pParent->orPaneUpdate(Pane::kUpdateRepaint);
    }
    m_ptPos = pos;
    setAlign();
}

void Widget::setMargin(const Margin& margin)
{
    if (margin == m_margin)
        return;
    m_margin = margin;
    setAlign();
}

void Widget::setArrangedWidth(int width)
{
    setSize(Point{width, m_ptSize.y});
}

void Widget::setArrangedHeight(int height)
{
    setSize(Point{m_ptSize.x, height});
}

// One layout pass over this subtree: activation state, style, own clip, the onAlign() hook, then
// the children, and last the opaque region, which builds on the children's results. Areas whose
// clip changed are gathered in invalid.
void Widget::align(Pane& pane, const Rect& clip, Region& invalid)
{
    if (!(m_uFlags & kFlagActive)) {
        // An inactive widget already attached to this pane and no longer shown needs no further
        // deactivation. Otherwise the focus goes to the parent first if it lies in this subtree,
        // so that it does not stay on a widget being switched off.
        if (!(m_pPane == &pane && !(m_uFlags & kFlagShown))) {
            if (m_pPane && m_pParent && m_pPane->m_pFocus && isSelfOrAncestorOf(m_pPane->m_pFocus))
                m_pParent->setFocus();
            activate(pane, false, false);
        }
        updateOpaqueChildsRegion();
        return;
    }
    if (!(m_uFlags & kFlagShown))
        activate(pane, true, false);
    if (m_pParent)
        setFlag(kFlagParentEnabled, m_pParent->isEnabled());
    // The style is read before the pending flag is taken below, because onStyleSheetChanged() sets
    // that flag and its new sizes must take effect in this same pass.
    if (m_uFlags & kFlagStyleChanged)
        onStyleSheetChanged();
    recreateChildrenByZIndexCollection();
    // Taken before the hooks run, so a request made by onAlign() or by a child stays set for a
    // later pass.
    const bool pending = m_bAlignPending.exchange(false);
    // A widget without a request of its own still follows a parent that was recomputed in this
    // pass, since its absolute position depends on the parent's. Its areas are then not added to
    // invalid.
    if (pending || (m_pParent && (m_pParent->m_uFlags & kFlagClipRecomputed))) {
        updateClipRect(clip, invalid, pending);
        m_uFlags |= kFlagClipRecomputed | kFlagAlignedSincePaint;
    }
    // Only a positive value is registered with the pane; a negative one is just reset to 0.
    if (m_iPendingTimer > 0)
        pane.m_collTimers[this] = m_iPendingTimer;
    if (m_iPendingTimer != 0)
        m_iPendingTimer = 0;
    if (pending)
        onAlign();
    // Computed after onAlign(), which may have changed the size or the margins.
    const Rect childClip = getChildClipRect();
    // By index, holding each child: a hook may change the child list while the pass runs.
    for (std::size_t i = 0; i < m_collChilds.size(); ++i) {
        const Ptr child = m_collChilds[i];
        child->align(pane, childClip, invalid);
    }
    onChildsAligned();
    // The flag must stay set during the loop above, because each child reads it to learn that its
    // parent was recomputed.
    m_uFlags &= ~kFlagClipRecomputed;
    updateOpaqueChildsRegion();
}

// Packs children one after another along the direction and stretches them across it. With
// kAlignLeft, spacing 4 and widths 10 and 20, the second having outer margins left 1 and right 3:
// the first sits at 0, run becomes 14, the second sits at 15, and run becomes 14 + 4 + 20 + 3 + 1
// = 42. Any other direction leaves the children alone.
void Widget::arrangeChilds(eWidgetAlignment direction, int spacing)
{
    const int innerW = m_ptSize.x - m_margin.right - m_margin.left - m_ptContentOffset.x;
    const int innerH = m_ptSize.y - m_margin.bottom - m_margin.top - m_ptContentOffset.y;
    int run = 0;
    switch (direction) {
    case kAlignBottom:
        run = m_ptSize.y - m_margin.bottom;
        break;
    case kAlignRight:
        run = m_ptSize.x - m_margin.right;
        break;
    case kAlignLeft:
    case kAlignTop:
        break;
    default:
        return;
    }
    for (std::size_t i = 0; i < m_collChilds.size(); ++i) {
        const Ptr child = m_collChilds[i];
        // The comparison passes only if every kInUse bit is set and kFlagNoAlign is clear. Skipped
        // children take no room and no spacing.
        if ((child->m_uFlags & (kFlagNoAlign | kInUse)) != kInUse || child->m_bFloating)
            continue;
        const Margin& o = child->m_outerMargin;
        switch (direction) {
        case kAlignLeft:
            child->setPos(Point{run + o.left, o.top});
            child->setArrangedHeight(innerH - o.bottom - o.top);
            run += spacing + child->m_ptSize.x + o.right + o.left;
            break;
        case kAlignTop:
            child->setPos(Point{o.left, run + o.top});
            child->setArrangedWidth(innerW - o.right - o.left);
            run += spacing + child->m_ptSize.y + o.bottom + o.top;
            break;
        case kAlignBottom:
            run -= child->m_ptSize.y + o.bottom;
            child->setPos(Point{o.left, run});
            child->setArrangedWidth(innerW - o.right - o.left);
            run -= o.top + spacing;
            break;
        case kAlignRight:
            run -= child->m_ptSize.x + o.right;
            child->setPos(Point{run, o.top});
            child->setArrangedHeight(innerH - o.bottom - o.top);
            run -= o.left + spacing;
            break;
        }
    }
}

// Derives the absolute position and the visible area from the parent, so the parent must be up to
// date first. Returns whether the clip changed; the position is updated even when it returns
// false.
bool Widget::updateClipRect(const Rect& parentChildClip, Region& invalid, bool addToInvalid)
{
    if (m_pParent) {
        const Widget& p = *m_pParent;
        // Positions count from inside the parent's margin and move with its content offset: a
        // parent at x 10 with left margin 5, offset 0 and a child position of 3 gives 18.
        m_ptAbsPos = Point{p.m_ptAbsPos.x + p.m_margin.left + p.m_ptContentOffset.x + m_ptPos.x,
                           p.m_ptAbsPos.y + p.m_margin.top + p.m_ptContentOffset.y + m_ptPos.y};
    } else {
        m_ptAbsPos = Point{};
    }
    const Rect own = getRect();
    // A floating widget is not cut by its parent's area.
    const Rect clip = m_bFloating ? (own.isEmpty() ? Rect() : own) : own.intersected(parentChildClip);
    if (clip == m_rcClip)
        return false;
    // Both areas need repainting: the new one shows the widget and the old one uncovers what lay
    // beneath.
    if (addToInvalid) {
        invalid.addFast(clip);
        invalid.addFast(m_rcClip);
    }
    m_rcClip = clip;
    return true;
}

void Widget::updateClipRectFromParent()
{
    if (!m_pParent)
        return;
    Region scratch;
    updateClipRect(m_pParent->getChildClipRect(), scratch, false);
}

// The content offset is added, so local is a point in the scrolled content. Without a pane the
// result is (0, 0), which cannot be told apart from a real position.
Point Widget::getTranslatedLocalToWindow(const Point& local) const
{
    if (!m_pPane)
        return Point{};
    return m_pPane->translateToWindow(
        Point{local.x + m_ptAbsPos.x + m_ptContentOffset.x, local.y + m_ptAbsPos.y + m_ptContentOffset.y});
}

// Depth-first search that returns a pair: whether a filter claimed the event, and the widget that
// claimed it or was hit. A null widget means nothing was found here, and the caller goes on with
// the next sibling.
template <class Record, class Filter>
Widget::LocateResult Widget::locate(Widget& w, unsigned id, Record* record, const Point& point, Filter filter)
{
    if ((w.m_uFlags & kHittable) != kHittable)
        return {false, nullptr};
    const bool inside = !w.m_rcClip.isEmpty() && w.m_rcClip.contains(point);
    // The reference keeps the widget alive if its filter removes it from the tree.
    Ptr self = w.shared_from_this();
    // The filter runs even when the point lies outside, with inside telling it so, but the
    // children are only searched when the point is inside.
    if (filter(w, inside, id, record))
        return {true, self};
    if (!inside)
        return {false, nullptr};
    w.recreateChildrenByZIndexCollection();
    // Topmost first; by index, so that a filter that changes the tree ends the walk safely.
    for (std::size_t i = w.m_collChildsByZIndex.size(); i > 0; --i) {
        if (i > w.m_collChildsByZIndex.size())
            break;
        const Ptr child = w.m_collChildsByZIndex[i - 1];
        LocateResult r = locate(*child, id, record, point, filter);
        if (r.second)
            return r;
    }
    const Point local{point.x - w.m_ptAbsPos.x, point.y - w.m_ptAbsPos.y};
    // The widget's own hit test comes after its children and takes a point relative to its corner.
    // If it declines, the search continues with the widgets beneath.
    if (!w.m_fnHitTest || w.m_fnHitTest(local))
        return {false, self};
    return {false, nullptr};
}

Widget::LocateResult Widget::locateTarget(Widget& w, const std::pair<unsigned, Mirra::MouseEventData*>& event,
                                          const Point& point)
{
    return locate(w, event.first, event.second, point,
                  [](Widget& x, bool inside, unsigned id, Mirra::MouseEventData* data) {
                      return x.filterMouseEvent(inside, id, data);
                  });
}

Widget::LocateResult Widget::locateTarget(Widget& w,
                                          const std::pair<unsigned, Mirra::DragDropRequestEventData*>& event,
                                          const Point& point)
{
    return locate(w, event.first, event.second, point,
                  [](Widget& x, bool inside, unsigned id, Mirra::DragDropRequestEventData* data) {
                      return x.filterDragDropRequestEvent(inside, id, data);
                  });
}

} // namespace Orvo::Vela
