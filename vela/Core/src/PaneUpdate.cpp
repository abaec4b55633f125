// Pane: widget timers, the layout passes, the collection of invalid regions and the paint driver.
#include "Vela/Canvas.h"
#include "Vela/Pane.h"

namespace Orvo::Vela {

using Vosk::Point;
using Vosk::Rect;
using Vosk::Region;

namespace {

constexpr int kMaxLayoutPasses = 5;

} // namespace

// An entry counts calls: armed with 3 it goes to 2, then 1, and fires on the third call. A widget
// without kInUse keeps its count until the flag is back.
[[gnu::hot]] void Pane::executeTimers()
{
    // The next entry is fetched first: entries are erased only here, never inside a handler, so
    // it stays valid whatever onTimer arms or cancels.
    for (auto it = m_collTimers.begin(); it != m_collTimers.end();) {
        auto current = it++;
        if (current->second != 0) {
            Widget* w = current->first;
            if (w->hasFlags(Widget::kInUse)) {
                // The count is already 0 when onTimer runs, so a value the handler arms is not
                // overwritten.
                if (current->second-- == 1) {
                    ++m_iTimerDepth;
                    w->onTimer();
                    --m_iTimerDepth;
                }
            }
        } else if (m_iTimerDepth < 1) {
            // Spent entries are erased only at depth 0. A handler may run this method again, and
            // the outer loop's next entry must survive that.
            m_collTimers.erase(current);
        }
    }
}

// Aligning may raise new requests, so the flags are collected after each pass and layout repeats
// while relayout is among them. Repaint bits gathered on the way are returned to the caller.
unsigned Pane::runLayoutPasses(unsigned pending, const Rect& area, Region& region)
{
    const std::shared_ptr<Widget> root = m_pRoot;
    for (int pass = 1; (pending & kUpdateRelayout) && root; ++pass) {
        root->align(*this, area, region);
        pending &= ~kUpdateRelayout;
        const unsigned raised = m_uUpdate.exchange(0);
        if (pass == kMaxLayoutPasses)
            break; // what the fifth pass raised is dropped
        pending |= raised;
    }
    return pending;
}

void Pane::updatePending(Region& region)
{
    // Reads and clears the flags in one step, so a request raised later stays for the next call.
    unsigned pending = m_uUpdate.exchange(0);
    if (!pending && region.isEmpty())
        return; // nothing to lay out, nothing to clip
    const Rect area = getOverlayArea();
    if (pending & kUpdateRelayout)
        pending = runLayoutPasses(pending, area, region);
    // Tested after the layout, so repaints raised by aligning are collected in the same call.
    if (pending & kUpdateRepaint) {
        for (std::size_t i = m_collOverlays.size(); i > 0; --i) {
            const std::shared_ptr<Widget> overlay = m_collOverlays[i - 1];
            overlay->collectInvalidRegions(region);
        }
        if (const std::shared_ptr<Widget> root = m_pRoot)
            root->collectInvalidRegions(region);
    }
    if (!region.isEmpty())
        region.intersect(area);
}

void Pane::forceAlign()
{
    if (!m_pRoot)
        return;
    // Regions reported during this layout are thrown away with scratch; only the alignment itself
    // matters.
    Region scratch;
    const Rect area{0, 0, 100, 100};
    const unsigned pending = m_uUpdate.exchange(0);
    if (pending & kUpdateRelayout)
        runLayoutPasses(pending, area, scratch);
    // Checked again because aligning may have removed the root.
    if (m_pRoot)
        m_pRoot->setAlign();
}

void Pane::paint(Canvas& canvas, const Region& region, ePaintMode mode)
{
    if (!m_pRoot)
        return;
    const std::shared_ptr<Widget> root = m_pRoot;
    m_fBackingScale = canvas.getBackingScaleFactor();
    // An empty region means the whole root, not nothing.
    if (!region.isEmpty()) {
        paintRegion(mode, region, canvas);
    } else {
        const Point& size = root->getSize();
        const Region whole(Rect{0, 0, size.x, size.y});
        paintRegion(mode, whole, canvas);
    }
    root->postPaintAlign();
}

void Pane::paintRegion(ePaintMode mode, const Region& region, Canvas& canvas)
{
    if (!m_pRoot)
        return;
    const std::shared_ptr<Widget> root = m_pRoot;
    // With overlays alone, the tree's pixels must stay, so the area is not cleared.
    if (mode != PaintOverlays) {
        const Rect& clip = root->getClipRect();
        region.forEachRect([&](const Rect& r) {
            const Rect piece = r.intersected(clip);
            if (!piece.isEmpty())
                canvas.setAreaColor(piece, 0);
        });
    }
    m_fBackingScale = canvas.getBackingScaleFactor();
    if ((mode & PaintTree) && region.testRect(root->getClipRect()) != Region::eRectOutside)
        root->paint(canvas, region);
    if (mode & PaintOverlays) {
        // Later overlays are painted over earlier ones. The index and the held pointer allow for a
        // list that changes while painting.
        for (std::size_t i = 0; i < m_collOverlays.size(); ++i) {
            const std::shared_ptr<Widget> overlay = m_collOverlays[i];
            if (region.testRect(overlay->getClipRect()) != Region::eRectOutside)
                overlay->paint(canvas, region);
        }
    }
}

void Pane::setSize(const Point& size)
{
    if (size == m_size)
        return;
    m_size = size;
    if (m_pRoot) {
        const std::shared_ptr<Widget> root = m_pRoot;
        root->setSize(size);
        root->setAlign();
    }
    // Overlays do not survive a change of size; setting the same size again leaves them alone.
    eraseAllOverlayWidgets();
}

} // namespace Orvo::Vela
