#include "Vosk/Region.h"

#include "Vosk/Assertion.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace Orvo::Vosk {

namespace {

// Pool configuration: one item per slot, a first packet of 8192 items, at most 0x666666 per packet.
constexpr int kItemSize = 32;
constexpr int kFirstPacketItems = 8192;
constexpr int kMostPacketItems = 0x666666;
static_assert(sizeof(Region::Item) <= kItemSize, "a region item must fit a pool slot");

// Items handed out and not yet returned, so that stopping the pool under live items is caught.
std::atomic<int> s_iItemsInUse{0};

// The item after the band that starts at band (null at the end of the list).
template <class ItemPtr> ItemPtr bandEnd(ItemPtr band)
{
    ItemPtr end = band->m_pNext;
    while (end && end->m_data.top == band->m_data.top)
        end = end->m_pNext;
    return end;
}

// Whether two bands hold the same number of items with pairwise equal left and right edges.
bool sameSpans(const Region::Item* a, const Region::Item* aEnd, const Region::Item* b,
               const Region::Item* bEnd)
{
    for (; a != aEnd && b != bEnd; a = a->m_pNext, b = b->m_pNext) {
        if (a->m_data.left != b->m_data.left || a->m_data.right != b->m_data.right)
            return false;
    }
    return a == aEnd && b == bEnd;
}

} // namespace

DA::RegularAllocator Region::s_heap;
int Region::s_iInitCnt = 0;

// --- Pool ------------------------------------------------------------------------------------------

bool Region::init()
{
    if (s_iInitCnt++ == 0)
        s_heap.start(kItemSize, kFirstPacketItems, kMostPacketItems);
    return true;
}

void Region::deInit()
{
    if (s_iInitCnt <= 0)
        return;
    // Stopping frees the packets: items still held would point into freed memory.
    VOSK_ASSERT(s_iInitCnt > 1 || s_iItemsInUse.load(std::memory_order_relaxed) == 0,
                "Region pool stopped while regions still hold items");
    if (--s_iInitCnt == 0)
        s_heap.stop();
}

Region::Item* Region::newItem(const Rect& rect)
{
    void* slot = s_heap.allocate(kItemSize);
    s_iItemsInUse.fetch_add(1, std::memory_order_relaxed);
    return new (slot) Item{nullptr, nullptr, rect};
}

void Region::implDeleteItem(Item* item)
{
    s_heap.deallocate(item);
    s_iItemsInUse.fetch_sub(1, std::memory_order_relaxed);
}

Region::Item* Region::insertRectBefore(Item* pos, const Rect& rect)
{
    Item* item = newItem(rect);
    linkBefore(pos, item);
    return item;
}

// --- Lifetime --------------------------------------------------------------------------------------

Region::Region(const Rect& rect) : m_rectBounds(rect.isEmpty() ? Rect() : rect) {}

Region::Region(const Region& other) : CountedListImpl()
{
    other.copyTo(*this);
}

Region::Region(Region&& other) noexcept
{
    expropriate(other);
}

Region& Region::operator=(const Region& other)
{
    other.copyTo(*this);
    return *this;
}

Region& Region::operator=(Region&& other) noexcept
{
    expropriate(other);
    return *this;
}

Region::~Region() = default;

void Region::makeEmpty()
{
    deleteAll();
    m_rectBounds = Rect();
}

void Region::copyTo(Region& target) const
{
    if (&target == this)
        return;
    if (isSingleRect()) {
        target.deleteAll();
        target.m_rectBounds = m_rectBounds;
        return;
    }
    Item* dst = target.m_pFirst;
    for (const Item* src = m_pFirst; src; src = src->m_pNext) {
        if (dst) {
            dst->m_data = src->m_data;
            dst = dst->m_pNext;
        } else {
            target.insertRectBefore(nullptr, src->m_data);
        }
    }
    while (dst) {
        Item* next = dst->m_pNext;
        target.deleteItem(dst);
        dst = next;
    }
    target.m_rectBounds = m_rectBounds;
}

void Region::expropriate(Region& source)
{
    if (&source == this)
        return;
    deleteAll();
    m_rectBounds = source.m_rectBounds;
    if (source.isSingleRect())
        source.deleteAll();
    else
        takeItems(source);
    source.m_rectBounds = Rect();
}

void Region::moveBy(int dx, int dy)
{
    if (!m_pFirst) {
        if (!m_rectBounds.isEmpty())
            m_rectBounds.moveBy(dx, dy);
        return;
    }
    m_rectBounds.moveBy(dx, dy);
    for (Item* item = m_pFirst; item; item = item->m_pNext)
        item->m_data.moveBy(dx, dy);
}

void Region::updateBoundsFromItems()
{
    if (!m_pFirst) {
        if (m_rectBounds.isEmpty())
            m_rectBounds = Rect();
        return;
    }
    Rect bounds = m_pFirst->m_data;
    for (const Item* item = m_pFirst->m_pNext; item; item = item->m_pNext) {
        bounds.left = std::min(bounds.left, item->m_data.left);
        bounds.top = std::min(bounds.top, item->m_data.top);
        bounds.right = std::max(bounds.right, item->m_data.right);
        bounds.bottom = std::max(bounds.bottom, item->m_data.bottom);
    }
    m_rectBounds = bounds;
}

// --- Union and intersection of two regions ---------------------------------------------------------

void Region::add(Region& result, const Region& a, const Region& b)
{
    if (&a == &b || b.isEmpty()) {
        a.copyTo(result);
    } else if (a.isEmpty()) {
        b.copyTo(result);
    } else if (a.isSingleRect() && a.m_rectBounds.contains(b.m_rectBounds)) {
        a.copyTo(result);
    } else if (b.isSingleRect() && b.m_rectBounds.contains(a.m_rectBounds)) {
        b.copyTo(result);
    } else {
        combine(result, a, b, &Region::unionOverlapped, true, true);
    }
}

void Region::intersect(Region& result, const Region& a, const Region& b)
{
    if (a.isEmpty() || b.isEmpty() || !a.m_rectBounds.overlaps(b.m_rectBounds)) {
        result.makeEmpty();
    } else if (&a == &b) {
        a.copyTo(result);
    } else if (a.isSingleRect() && b.isSingleRect()) {
        const Rect common = a.m_rectBounds.intersected(b.m_rectBounds);
        result.makeEmpty();
        result.m_rectBounds = common;
    } else if (a.isSingleRect() && a.m_rectBounds.contains(b.m_rectBounds)) {
        b.copyTo(result);
    } else if (b.isSingleRect() && b.m_rectBounds.contains(a.m_rectBounds)) {
        a.copyTo(result);
    } else {
        combine(result, a, b, &Region::intersectOverlapped, false, false);
    }
}

void Region::intersect(const Rect& rect)
{
    const Region clip(rect);
    intersect(*this, *this, clip);
}

void Region::combine(Region& result, const Region& a, const Region& b, OverlapFunction overlap,
                     bool bTakeOverA, bool bTakeOverB)
{
    if (&result == &a || &result == &b) {
        Region scratch;
        operation(scratch, a, b, overlap, bTakeOverA, bTakeOverB);
        scratch.updateBoundsFromItems();
        result.expropriate(scratch);
    } else {
        result.makeEmpty();
        operation(result, a, b, overlap, bTakeOverA, bTakeOverB);
        result.updateBoundsFromItems();
    }
}

// Band sweep over both regions. result is empty on entry and is filled at its end; its bounding
// rectangle is left to the caller. A region without items takes part as one item, its bounds.
void Region::operation(Region& result, const Region& a, const Region& b, OverlapFunction overlap,
                       bool bTakeOverA, bool bTakeOverB)
{
    const Item boundsA{nullptr, nullptr, a.m_rectBounds};
    const Item boundsB{nullptr, nullptr, b.m_rectBounds};
    const Item* ra = a.m_pFirst ? a.m_pFirst : &boundsA;
    const Item* rb = b.m_pFirst ? b.m_pFirst : &boundsB;

    int ybot = std::min(ra->m_data.top, rb->m_data.top);
    Item* prevBand = nullptr;
    while (ra && rb) {
        const Item* raEnd = bandEnd(ra);
        const Item* rbEnd = bandEnd(rb);
        const Rect& bandA = ra->m_data;
        const Rect& bandB = rb->m_data;

        // The part of the upper band above the lower one, when its region is taken over.
        int ytop;
        if (bandA.top < bandB.top) {
            ytop = bandB.top;
            const int top = std::max(bandA.top, ybot);
            const int bottom = std::min(bandA.bottom, bandB.top);
            if (bTakeOverA && top < bottom) {
                Item* last = result.m_pLast;
                result.appendBand(ra, raEnd, top, bottom);
                prevBand = result.coalesce(prevBand, last);
            }
        } else if (bandB.top < bandA.top) {
            ytop = bandA.top;
            const int top = std::max(bandB.top, ybot);
            const int bottom = std::min(bandB.bottom, bandA.top);
            if (bTakeOverB && top < bottom) {
                Item* last = result.m_pLast;
                result.appendBand(rb, rbEnd, top, bottom);
                prevBand = result.coalesce(prevBand, last);
            }
        } else {
            ytop = bandA.top;
        }

        ybot = std::min(bandA.bottom, bandB.bottom);
        if (ybot > ytop) {
            Item* last = result.m_pLast;
            overlap(result, ra, raEnd, rb, rbEnd, ytop, ybot);
            prevBand = result.coalesce(prevBand, last);
        }

        const bool bDoneA = bandA.bottom == ybot;
        const bool bDoneB = bandB.bottom == ybot;
        if (bDoneA)
            ra = raEnd;
        if (bDoneB)
            rb = rbEnd;
    }

    const Item* rest = nullptr;
    if (ra && bTakeOverA)
        rest = ra;
    else if (rb && bTakeOverB)
        rest = rb;
    if (rest) {
        const Item* restEnd = bandEnd(rest);
        Item* last = result.m_pLast;
        result.appendBand(rest, restEnd, std::max(rest->m_data.top, ybot), rest->m_data.bottom);
        result.coalesce(prevBand, last);
        for (const Item* item = restEnd; item; item = item->m_pNext)
            result.insertRectBefore(nullptr, item->m_data);
    }
}

Region::Item* Region::appendBand(const Item* band, const Item* end, int top, int bottom)
{
    Item* first = nullptr;
    for (const Item* item = band; item != end; item = item->m_pNext) {
        Item* copy = insertRectBefore(nullptr, Rect{item->m_data.left, top, item->m_data.right, bottom});
        if (!first)
            first = copy;
    }
    return first;
}

// Called after a step appended one band behind lastBeforeStep; answers the new previous band.
// A band touching the previous one with the same spans is folded into it.
Region::Item* Region::coalesce(Item* prevBand, Item* lastBeforeStep)
{
    Item* current = lastBeforeStep ? lastBeforeStep->m_pNext : m_pFirst;
    if (!current)
        return prevBand;
    if (!prevBand)
        return current;
    if (prevBand->m_data.bottom != current->m_data.top || !sameSpans(prevBand, current, current, nullptr))
        return current;
    const int bottom = current->m_data.bottom;
    for (Item* item = prevBand; item != current; item = item->m_pNext)
        item->m_data.bottom = bottom;
    while (current) {
        Item* next = current->m_pNext;
        deleteItem(current);
        current = next;
    }
    return prevBand;
}

void Region::unionOverlapped(Region& result, const Item* a, const Item* aEnd, const Item* b, const Item* bEnd,
                             int top, int bottom)
{
    // Takes the item with the smaller left from either band, b's on a tie.
    auto takeNext = [&]() -> const Rect& {
        const Item* next;
        if (a != aEnd && (b == bEnd || a->m_data.left < b->m_data.left)) {
            next = a;
            a = a->m_pNext;
        } else {
            next = b;
            b = b->m_pNext;
        }
        return next->m_data;
    };

    const Rect& first = takeNext();
    int left = first.left;
    int right = first.right;
    while (a != aEnd || b != bEnd) {
        const Rect& next = takeNext();
        if (next.left <= right) {
            right = std::max(right, next.right);
        } else {
            result.insertRectBefore(nullptr, Rect{left, top, right, bottom});
            left = next.left;
            right = next.right;
        }
    }
    result.insertRectBefore(nullptr, Rect{left, top, right, bottom});
}

void Region::intersectOverlapped(Region& result, const Item* a, const Item* aEnd, const Item* b,
                                 const Item* bEnd, int top, int bottom)
{
    while (a != aEnd && b != bEnd) {
        const int left = std::max(a->m_data.left, b->m_data.left);
        const int right = std::min(a->m_data.right, b->m_data.right);
        if (left < right)
            result.insertRectBefore(nullptr, Rect{left, top, right, bottom});
        const bool bNextA = a->m_data.right == right;
        const bool bNextB = b->m_data.right == right;
        if (bNextA)
            a = a->m_pNext;
        if (bNextB)
            b = b->m_pNext;
    }
}

// --- Union with one rectangle in place -------------------------------------------------------------

void Region::addFast(const Rect& rect)
{
    if (checkTrivials(rect))
        return;
    if (!m_pFirst)
        insertRectBefore(nullptr, m_rectBounds);
    m_rectBounds = m_rectBounds.united(rect);
    mergeInBands(rect);
}

// Settles the cases that need no band work; answers true when the operation is complete.
bool Region::checkTrivials(const Rect& rect)
{
    if (rect.isEmpty())
        return true;
    if (!m_pFirst && m_rectBounds.isEmpty()) {
        m_rectBounds = rect;
        return true;
    }
    if (isSingleRect()) {
        if (m_rectBounds.contains(rect))
            return true;
        if (rect.contains(m_rectBounds)) {
            deleteAll();
            m_rectBounds = rect;
            return true;
        }
    }
    return false;
}

void Region::mergeInBands(const Rect& rect)
{
    const int left = rect.left;
    const int right = rect.right;
    const int bottom = rect.bottom;
    int y = rect.top; // rect is merged from y downward
    Item* prevBand = nullptr;
    Item* band = m_pFirst;
    while (band) {
        const int bandTop = band->m_data.top;
        const int bandBottom = band->m_data.bottom;
        Item* end = bandEnd(band);

        if (bandBottom <= y) {
            prevBand = band;
            band = end;
            continue;
        }
        if (bandTop > y) {
            insertRectBeforeCurrentBand(band, end, prevBand, Rect{left, y, right, std::min(bottom, bandTop)});
            y = bandTop;
            if (y >= bottom)
                return;
        }

        bool bCovered = false;
        for (const Item* item = band; item != end && !bCovered; item = item->m_pNext)
            bCovered = item->m_data.left <= left && item->m_data.right >= right;
        if (bCovered) {
            y = bandBottom;
            if (y >= bottom)
                return;
            prevBand = band;
            band = end;
            continue;
        }

        if (bandTop < y) {
            splitBand(band, end, y);
            prevBand = nullptr;
        }
        Item* work = band;
        Item* workEnd = end;
        int workBottom = bandBottom;
        if (bandBottom > bottom) {
            work = splitBand(band, end, bottom);
            workEnd = band;
            workBottom = bottom;
        }
        mergeRectInBand(work, workEnd, left, right);

        if (prevBand && prevBand->m_data.bottom == work->m_data.top &&
            sameSpans(prevBand, work, work, workEnd)) {
            const int top = prevBand->m_data.top;
            for (Item* item = work; item != workEnd; item = item->m_pNext)
                item->m_data.top = top;
            while (prevBand != work) {
                Item* next = prevBand->m_pNext;
                deleteItem(prevBand);
                prevBand = next;
            }
        }

        y = workBottom;
        if (y >= bottom)
            return;
        prevBand = work;
        band = workEnd;
    }
    insertRectBefore(nullptr, Rect{left, y, right, bottom});
}

// Cuts the band [band, end) at y: copies of its items ending at y are inserted before it and its
// items start at y. Answers the first copy.
Region::Item* Region::splitBand(Item* band, Item* end, int y)
{
    Item* first = nullptr;
    for (Item* item = band; item != end; item = item->m_pNext) {
        Rect upper = item->m_data;
        upper.bottom = y;
        Item* copy = insertRectBefore(band, upper);
        if (!first)
            first = copy;
        item->m_data.top = y;
    }
    return first;
}

void Region::insertRectBeforeCurrentBand(Item* band, Item* end, Item*& prevBand, const Rect& rect)
{
    Rect& only = band->m_data;
    if (band->m_pNext == end && only.left == rect.left && only.right == rect.right &&
        only.top == rect.bottom) {
        if (prevBand && prevBand->m_pNext == band && prevBand->m_data.left == rect.left &&
            prevBand->m_data.right == rect.right && prevBand->m_data.bottom >= rect.top) {
            only.top = prevBand->m_data.top;
            deleteItem(prevBand);
            prevBand = nullptr;
        } else {
            only.top = rect.top;
        }
        return;
    }
    insertRectBefore(band, rect);
}

// Merges the span [left, right) into the band [band, end); band follows a new first item.
void Region::mergeRectInBand(Item*& band, Item* end, int left, int right)
{
    const int top = band->m_data.top;
    const int bottom = band->m_data.bottom;
    for (Item* item = band; item != end; item = item->m_pNext) {
        Rect& span = item->m_data;
        if (span.left > right) {
            Item* inserted = insertRectBefore(item, Rect{left, top, right, bottom});
            if (item == band)
                band = inserted;
            return;
        }
        if (span.right >= left) {
            span.left = std::min(span.left, left);
            span.right = std::max(span.right, right);
            Item* next = item->m_pNext;
            while (next != end && next->m_data.left <= span.right) {
                span.right = std::max(span.right, next->m_data.right);
                Item* following = next->m_pNext;
                deleteItem(next);
                next = following;
            }
            return;
        }
    }
    insertRectBefore(end, Rect{left, top, right, bottom});
}

// --- Queries ---------------------------------------------------------------------------------------

int Region::testRect(const Rect& rect) const
{
    if (m_rectBounds.isEmpty() || rect.isEmpty() || !m_rectBounds.overlaps(rect))
        return eRectOutside;
    if (isSingleRect())
        return m_rectBounds.contains(rect) ? eRectInside : eRectPartlyInside;

    // Walks the bands from rect's top; y is the first row of rect not yet known to be covered.
    int y = rect.top;
    bool bPartIn = false;
    bool bPartOut = false;
    for (const Item* item = m_pFirst; item; item = item->m_pNext) {
        const Rect& r = item->m_data;
        if (r.bottom <= y)
            continue;
        if (r.top > y) {
            bPartOut = true; // rows above this band are missed
            if (bPartIn || r.top >= rect.bottom)
                break;
            y = r.top;
        }
        if (r.right <= rect.left)
            continue;
        if (r.left > rect.left) {
            bPartOut = true; // columns left of this item are missed
            if (bPartIn)
                break;
        }
        if (r.left < rect.right) {
            bPartIn = true;
            if (bPartOut)
                break;
        }
        if (r.right >= rect.right) {
            y = r.bottom;
            if (y >= rect.bottom)
                break;
        } else {
            bPartOut = true;
            break;
        }
    }
    if (!bPartIn)
        return eRectOutside;
    return y < rect.bottom ? eRectPartlyInside : eRectInside;
}

const Region::Item* Region::getNextIntersectingRect(const Item* after, const Rect& clip) const
{
    if (clip.isEmpty()) // the edge tests below would take a line for a clip
        return nullptr;
    for (const Item* item = after ? after->m_pNext : m_pFirst; item; item = item->m_pNext) {
        const Rect& r = item->m_data;
        if (r.bottom <= clip.top)
            continue;
        if (r.top >= clip.bottom)
            return nullptr;
        if (r.right <= clip.left)
            continue;
        if (r.left < clip.right)
            return item;
        if (r.bottom >= clip.bottom)
            return nullptr;
    }
    return nullptr;
}

// --- const_intersector -----------------------------------------------------------------------------

Region::const_intersector::const_intersector(const Region* pRegion, const Rect& clip, const Point& offset)
    : m_pRegion(pRegion), m_bSingleRect(pRegion->isSingleRect()), m_rectClip(clip), m_ptOffset(offset)
{
    const Rect& bounds = pRegion->getBounds();
    if (!clip.overlaps(bounds)) {
        m_eState = eFinished;
    } else if (m_bSingleRect) {
        // one rectangle to deliver
    } else if (clip.contains(bounds)) {
        m_eState = eWalkAll;
        m_pCurrent = pRegion->m_pFirst;
    } else {
        m_pCurrent = pRegion->getNextIntersectingRect(nullptr, clip);
        if (!m_pCurrent)
            m_eState = eFinished;
    }
}

Rect Region::const_intersector::getRect() const
{
    if (m_eState == eFinished)
        return Rect();
    const Rect& source = m_bSingleRect ? m_pRegion->getBounds() : m_pCurrent->m_data;
    return m_rectClip.intersected(source).movedBy(-m_ptOffset.x, -m_ptOffset.y);
}

void Region::const_intersector::advance()
{
    if (m_eState == eFinished)
        return;
    if (m_bSingleRect)
        m_pCurrent = nullptr;
    else if (m_eState == eWalkAll)
        m_pCurrent = m_pCurrent->m_pNext;
    else
        m_pCurrent = m_pRegion->getNextIntersectingRect(m_pCurrent, m_rectClip);
    if (!m_pCurrent)
        m_eState = eFinished;
}

} // namespace Orvo::Vosk
