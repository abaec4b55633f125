// Widget invalidation and painting: repaint requests, the collection of invalid areas, the opaque
// region, the two paint passes in z-order and the post-paint step.
#include "Vela/Canvas.h"
#include "Vela/PaintContext.h"
#include "Vela/Pane.h"
#include "Vela/Widget.h"

namespace Orvo::Vela {

using Vosk::Rect;
using Vosk::Region;

// Passing 0 selects the default aspects. Requests add up in m_uInvalidAspects until
// collectInvalidRegions() takes them.
void Widget::setInvalid(unsigned aspects)
{
    if (!aspects)
        aspects = s_uDefaultInvalidAspects;
    orPaneUpdate(Pane::kUpdateRepaint);
    m_uInvalidAspects.fetch_or(aspects);
}

// An override picks the answer that collectInvalidRegions() acts on: 0 leaves the choice to the
// recorded requests, 1 means the whole rectangle, 2 means the region it filled in, in local
// coordinates. With any other value the widget adds nothing itself, but its children are still
// visited.
int Widget::getInvalidRegion(Region&, unsigned)
{
    return 0;
}

void Widget::collectInvalidRegions(Region& out)
{
    // Reading and clearing in one step keeps a request that arrives during the collection for the
    // next one.
    const unsigned aspects = m_uInvalidAspects.exchange(0);
    Region own;
    const int answer = getInvalidRegion(own, aspects);
    bool whole = false;
    switch (answer) {
    case 0:
        if (aspects) {
            out.addFast(getRect());
            whole = true;
        } else if (!m_invalidRegion.isEmpty()) {
            // setPos() and setSize() of the children record these areas relative to this widget,
            // so they are shifted before joining the pane-wide region.
            m_invalidRegion.moveBy(m_ptAbsPos.x, m_ptAbsPos.y);
            Region::add(out, out, m_invalidRegion);
        }
        break;
    case 1:
        out.addFast(getRect());
        whole = true;
        break;
    case 2:
        own.moveBy(m_ptAbsPos.x, m_ptAbsPos.y);
        Region::add(out, out, own);
        break;
    default:
        break;
    }
    m_invalidRegion.makeEmpty();
    for (std::size_t i = 0; i < m_collChilds.size(); ++i) {
        Widget& child = *m_collChilds[i];
        // A child that was deactivated but is still marked as shown is visited too; one with
        // neither flag is skipped.
        if (!(child.m_uFlags & (kFlagActive | kFlagShown)))
            continue;
        // Once the whole rectangle is in, the children's finer areas add no detail, so their
        // requests are dropped.
        if (whole)
            child.resetInvalidRegions();
        else
            child.collectInvalidRegions(out);
    }
}

void Widget::resetInvalidRegions()
{
    m_uInvalidAspects.exchange(0);
    m_invalidRegion.makeEmpty();
    for (const Ptr& child : m_collChilds)
        if (child->m_uFlags & (kFlagActive | kFlagShown))
            child->resetInvalidRegions();
}

// Reports the area this widget surely covers, limited to its clip. When it returns false, out is
// left untouched.
bool Widget::getOpaqueRegion(Region& out) const
{
    if (m_rcClip.isEmpty())
        return false;
    if (m_uFlags & kFlagOpaque) {
        out = Region(m_rcClip);
        return true;
    }
    if (m_uFlags & kFlagOpaqueInsideMargin) {
        const Rect inner{m_rcClip.left + m_margin.left, m_rcClip.top + m_margin.top,
                         m_rcClip.right - m_margin.right, m_rcClip.bottom - m_margin.bottom};
        // Margins wider than the clip would turn the rectangle inside out: a clip from 0 to 10
        // with margins 6 and 6 gives 6 to 4. An empty rectangle is used then, and the answer is
        // still true.
        out = Region(inner.isEmpty() ? Rect() : inner);
        return true;
    }
    if (m_opaqueChildsRegion.isEmpty())
        return false;
    m_opaqueChildsRegion.copyTo(out);
    return true;
}

// Joins the stored regions of the direct children, so it must run after they are aligned, as
// align() does.
void Widget::updateOpaqueChildsRegion()
{
    m_opaqueChildsRegion.makeEmpty();
    for (const Ptr& child : m_collChilds) {
        Region scratch;
        if (child->getOpaqueRegion(scratch))
            Region::add(m_opaqueChildsRegion, m_opaqueChildsRegion, scratch);
    }
}

// Paints the subtree in two passes: the background before the children and the foreground after
// them, so foreground drawing lands on top of the children.
void Widget::paint(Canvas& canvas, const Region& region)
{
    if (m_rcClip.isEmpty() || (m_uFlags & kPainted) != kPainted)
        return;
    PaintContext context(canvas, region, m_rcClip, canvas.getBackingScaleFactor(),
                         PaintContext::kPassBackground);
    if (m_uFlags & kFlagBackgroundPass) {
        // The origin lets onPaint() draw in local coordinates. Clip and origin are reset
        // afterwards so that they do not carry over into the children's painting.
        canvas.setOrigin(m_ptAbsPos);
        onPaint(context);
        canvas.resetClip();
        canvas.resetOrigin();
    }
    recreateChildrenByZIndexCollection();
    for (std::size_t i = 0; i < m_collChildsByZIndex.size(); ++i) {
        const Ptr child = m_collChildsByZIndex[i];
        // Floating children are left out of this walk, as are those wholly outside the region to
        // repaint.
        if (child->m_bFloating || region.testRect(child->m_rcClip) == Region::eRectOutside)
            continue;
        child->paint(canvas, region);
    }
    if (m_uFlags & kFlagForegroundPass) {
        context.setPass(PaintContext::kPassForeground);
        canvas.setOrigin(m_ptAbsPos);
        onPaint(context);
        canvas.resetClip();
        canvas.resetOrigin();
    }
}

void Widget::postPaintAlign()
{
    if ((m_uFlags & kPainted) != kPainted)
        return;
    // align() sets this flag when it recomputes the clip, so the hook runs once after such a pass
    // and not after every paint.
    if (m_uFlags & kFlagAlignedSincePaint) {
        onPostPaintAlign();
        m_uFlags &= ~kFlagAlignedSincePaint;
    }
    // The subtree is walked only while this count is not zero, which spares the walk after
    // ordinary paints.
    if (m_iPostPaintCount) {
        recreateChildrenByZIndexCollection();
        for (std::size_t i = 0; i < m_collChildsByZIndex.size(); ++i) {
            const Ptr child = m_collChildsByZIndex[i];
            child->postPaintAlign();
        }
    }
}

} // namespace Orvo::Vela
