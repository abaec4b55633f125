// Orvo::Vosk::Region: a set of pixels on the integer grid, kept as non-overlapping rectangles.
//
// Representation (every operation keeps it):
// - empty: no item and an empty bounding rectangle, stored as (0, 0, 0, 0);
// - single rectangle: a non-empty bounding rectangle and no item or exactly one item equal to it;
//   the region is exactly its bounding rectangle and needs no item at all;
// - otherwise two or more items in bands: sorted by top; items of one band share top and bottom;
//   a band starts at or below the previous band's bottom; inside a band items are sorted by left
//   and neither overlap nor touch. The bounding rectangle is the smallest one holding every item.
// add() and intersect() of two regions store two touching bands with equal spans as one band;
// addFast() coalesces less, so its results may hold such pairs; every operation accepts them.
//
// Items come from the process-wide pool s_heap, started by init() and stopped by deInit() (counted).
// Making or freeing an item while the pool is stopped, and stopping it while items are still held,
// are assertion failures. Operations that need an item throw std::bad_alloc when the pool can get
// no memory; the region being written then holds unspecified rectangles but stays safe to use.
// A region has no lock; one region must not be used from two threads at once.
#pragma once

#include "Vosk/ListImpl.h"
#include "Vosk/Point.h"
#include "Vosk/Rect.h"
#include "Vosk/RegularAllocator.h"

namespace Orvo::Vosk {

class Region : public DETAIL::CountedListImpl<DETAIL::ListItem<Rect>, Region> {
public:
    using Item = DETAIL::ListItem<Rect>;
    class const_intersector;

    // Results of testRect.
    enum eRectTest { eRectInside = 0, eRectOutside = 1, eRectPartlyInside = 2 };

    // Counted start and stop of the item pool; regions holding items live only between them.
    // init always answers true; deInit without a matching init does nothing.
    static bool init();
    static void deInit();

    Region() = default;
    // The rectangle as a single-rectangle region (no item); an empty rectangle gives an empty region.
    explicit Region(const Rect& rect);
    Region(const Region& other);
    Region(Region&& other) noexcept;
    Region& operator=(const Region& other);
    Region& operator=(Region&& other) noexcept;
    ~Region();

    const Rect& getBounds() const { return m_rectBounds; }
    bool isEmpty() const { return !m_pFirst && m_rectBounds.isEmpty(); }
    bool isSingleRect() const { return !m_rectBounds.isEmpty() && m_pFirst == m_pLast; }
    // Returns every item; the bounding rectangle becomes (0, 0, 0, 0).
    void makeEmpty();

    // Calls f(const Rect&) for each rectangle in band order: the items, or the bounding rectangle
    // of a single-rectangle region without items.
    template <class F> void forEachRect(F&& f) const
    {
        if (!m_pFirst) {
            if (!m_rectBounds.isEmpty())
                f(m_rectBounds);
            return;
        }
        for (const Item* item = m_pFirst; item; item = item->m_pNext)
            f(item->m_data);
    }

    // result = a | b and result = a & b; result may be the same object as a or b, and a as b.
    static void add(Region& result, const Region& a, const Region& b);
    static void intersect(Region& result, const Region& a, const Region& b);
    // this = this & rect.
    void intersect(const Rect& rect);
    // this = this | rect, merged into the bands in place without a temporary region.
    void addFast(const Rect& rect);

    // Makes target equal to this region, reusing target's items; nothing when target is this.
    void copyTo(Region& target) const;
    // Takes over source's content; source becomes empty. Nothing when source is this.
    void expropriate(Region& source);
    void moveBy(int dx, int dy);

    // eRectInside, eRectOutside (also for an empty rect or region) or eRectPartlyInside.
    int testRect(const Rect& rect) const;
    // The next item after `after` (the first item when null) that overlaps clip; null when there is
    // none, and always for an empty clip. Only items are searched, so a single-rectangle region
    // without items gives null. The walk stops at the first band below clip.
    const Item* getNextIntersectingRect(const Item* after, const Rect& clip) const;

    // Returns one unlinked item to the pool.
    static void implDeleteItem(Item* item);

    static DA::RegularAllocator s_heap;

private:
    using OverlapFunction = void (*)(Region& result, const Item* a, const Item* aEnd, const Item* b,
                                     const Item* bEnd, int top, int bottom);

    static Item* newItem(const Rect& rect);
    Item* insertRectBefore(Item* pos, const Rect& rect);
    void updateBoundsFromItems();

    static void combine(Region& result, const Region& a, const Region& b, OverlapFunction overlap,
                        bool bTakeOverA, bool bTakeOverB);
    static void operation(Region& result, const Region& a, const Region& b, OverlapFunction overlap,
                          bool bTakeOverA, bool bTakeOverB);
    static void unionOverlapped(Region& result, const Item* a, const Item* aEnd, const Item* b,
                                const Item* bEnd, int top, int bottom);
    static void intersectOverlapped(Region& result, const Item* a, const Item* aEnd, const Item* b,
                                    const Item* bEnd, int top, int bottom);
    Item* appendBand(const Item* band, const Item* end, int top, int bottom);
    Item* coalesce(Item* prevBand, Item* lastBeforeStep);

    bool checkTrivials(const Rect& rect);
    void mergeInBands(const Rect& rect);
    Item* splitBand(Item* band, Item* end, int y);
    void mergeRectInBand(Item*& band, Item* end, int left, int right);
    void insertRectBeforeCurrentBand(Item* band, Item* end, Item*& prevBand, const Rect& rect);

    Rect m_rectBounds;

    static int s_iInitCnt;
};

// Walks the parts of a region that lie in a clip rectangle, in band order, without allocating.
//
// getRect() yields clip & (current rectangle), each coordinate then reduced by the offset: with the
// clip in the region's coordinates and the offset the origin of a local coordinate system in those
// coordinates, the pieces come out already clipped, in local coordinates. Nothing is yielded for an
// empty clip or region or when they do not overlap; a single-rectangle region yields one piece.
// The region (never null) must outlive the intersector and stay unchanged while it is in use.
//
//     for (Region::const_intersector it(&region, clip, origin); !it.isFinished(); it.advance())
//         paint(it.getRect());
class Region::const_intersector {
public:
    enum eState { eWalkAll = 0, eWalkIntersecting = 1, eFinished = 2 };

    const_intersector(const Region* pRegion, const Rect& clip, const Point& offset);

    bool isFinished() const { return m_eState == eFinished; }
    // The current piece; (0, 0, 0, 0) once finished.
    Rect getRect() const;
    void advance();

    const Region* getRegion() const { return m_pRegion; }
    bool isSingleRect() const { return m_bSingleRect; }
    const Item* getCurrentItem() const { return m_pCurrent; }
    eState getState() const { return m_eState; }
    const Rect& getClip() const { return m_rectClip; }
    const Point& getOffset() const { return m_ptOffset; }

private:
    const Region* m_pRegion;
    bool m_bSingleRect;
    const Item* m_pCurrent = nullptr;
    eState m_eState = eWalkIntersecting;
    Rect m_rectClip;
    Point m_ptOffset;
};

} // namespace Orvo::Vosk
