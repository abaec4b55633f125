#pragma once
// Widget: the base class of every widget and panel, a node of a retained tree.
//
// Ownership: a parent holds its children by shared pointer; the root is held by its pane. The
// parent and pane pointers are plain and not owning. Every widget must be created with shared
// ownership (std::make_shared): focus, hit testing and the pane's routing take shared references
// to it and throw std::bad_weak_ptr for a widget that has none.
//
// Laziness: setters never lay out or paint at once. They mark the widget (align pending, invalid
// aspects, invalid region) and set bits in the pane's update word (1 repaint, 2 re-layout); the
// pane's next update runs the layout passes (align), collects the invalid regions and paints.
// Geometry is valid only after a layout pass in a pane.
//
// Coordinates: window coordinates start at the pane's top-left corner. A widget's position is
// relative to its parent's content origin (the parent's top-left corner plus its inner left and
// top margins plus its content offset); widget-local coordinates (events, the invalid region, the
// hit-test callable) are relative to the widget's own top-left corner.
//
// Threads: main thread only. The invalid-aspect mask and the align-pending flag are atomic, like
// the pane's update word, so that a request made during a collection is kept for the next one.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Vela/AttributesMap.h>
#include <Vela/DragDropEventTarget.h>
#include <Vela/DragDropSource.h>
#include <Vela/Margin.h>
#include <Vosk/CharSequence.h>
#include <Vosk/Point.h>
#include <Vosk/Rect.h>
#include <Vosk/Region.h>
#include <Vosk/Symbol.h>

namespace Orvo::Mirra {
class Font;
struct KeyEventData;
struct MouseEventData;
struct MouseWheelEventData;
struct DragDropRequestEventData;
} // namespace Orvo::Mirra

namespace Orvo::Vela {

class Canvas;
class LazyPicture;
class Pane;
class PaintContext;
class Property;

class Widget : public DragDropEventTarget,
               public DragDropSource,
               public std::enable_shared_from_this<Widget> {
public:
    using Ptr = std::shared_ptr<Widget>;
    using Children = std::vector<Ptr>;
    // The answer of the hit test: (filtered, target).
    using LocateResult = std::pair<bool, Ptr>;

    // Bits of the state flag word m_uFlags.
    enum eFlags : std::uint64_t {
        kFlagActive = 0x1,       // the widget's own wish to take part
        kFlagShown = 0x2,        // activated in its pane (last onShow was true)
        kFlagParentActive = 0x4, // the parent and its ancestors are active
        kFlagVisible = 0x8,
        kFlagEnabled = 0x10,       // the widget's own setting
        kFlagParentEnabled = 0x20, // the parent's isEnabled at the last layout pass
        kFlagSelected = 0x40,
        kFlagCanOver = 0x80,            // gives hover feedback
        kFlagCanFocus = 0x100,          // can hold key focus
        kFlagOverFollowsDrag = 0x200,   // the over widget follows the pointer while this one is down
        kFlagTakesKeys = 0x400,         // takes key input
        kFlagNoAlign = 0x800,           // the parent's packing skips it
        kFlagAlignThroughPane = 0x1000, // layout requests go through the pane
        kFlagBackgroundPass = 0x2000,   // paints before its children
        kFlagForegroundPass = 0x4000,   // paints after its children
        kFlagClipRecomputed = 0x8000,   // clip rectangle recomputed in the current layout pass
        kFlagOpaque = 0x20000,          // opaque over the whole clip rectangle
        kFlagOpaqueInsideMargin = 0x40000,
        kFlagStyleChanged = 0x80000, // style values must be re-read
        kFlagPostPaint = 0x100000,   // wants post-paint alignment
        kFlagAlignedSincePaint = 0x200000,
    };
    static constexpr std::uint64_t kDefaultFlags = 0x8303D;
    // The combinations the library tests.
    static constexpr std::uint64_t kInUse = kFlagActive | kFlagParentActive;                 // 0x5
    static constexpr std::uint64_t kPainted = kInUse | kFlagVisible;                         // 0xD
    static constexpr std::uint64_t kHittable = kPainted | kFlagEnabled | kFlagParentEnabled; // 0x3D
    static constexpr std::uint64_t kBothEnabled = kFlagEnabled | kFlagParentEnabled;         // 0x30

    // Every aspect; what setInvalid(0) stands for.
    static std::uint32_t s_uDefaultInvalidAspects;

    Widget();
    ~Widget() override;
    // How many widgets exist (for tests that look for widgets left behind).
    static std::size_t liveCount();

    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    // --- Virtual interface (defaults in brackets) ------------------------------------------------

    // The interned class name that type selectors match.
    virtual orvo::symbol getClass() const = 0;
    // The "dormant" state of state selectors [false].
    virtual bool isDormant() const;
    // Right after onShow, with the same value [nothing].
    virtual void onCustomProcess(bool shown);
    // In a layout pass, when the widget was marked for alignment [nothing].
    virtual void onAlign();
    // After a paint, when a layout pass recomputed the clip rectangle since the last one [nothing].
    virtual void onPostPaintAlign();
    // True when the widget becomes shown, false when it stops being shown or leaves its pane.
    virtual void onShow(bool shown);
    // The widget's drawing, once per paint pass [nothing].
    virtual void onPaint(PaintContext& context);
    // True makes the widget the mouse target before its children are searched, inside or not.
    virtual bool filterMouseEvent(bool inside, unsigned id, Mirra::MouseEventData* data);
    virtual bool filterDragDropRequestEvent(bool inside, unsigned id, Mirra::DragDropRequestEventData* data);
    // Widget mouse events (ids in Pane.h), the point relative to this widget [nothing].
    virtual void onMouse(unsigned id, Mirra::MouseEventData* data);
    // [the parent's onWheel; the root does nothing]
    virtual void onWheel(Mirra::MouseWheelEventData* data);
    // True when handled [false: the pane tries the next widget of the chain].
    virtual bool onKey(unsigned id, Mirra::KeyEventData* data);
    // The widget timer expired [nothing].
    virtual void onTimer();
    // The widget gained or lost the pane's input role [nothing].
    virtual void onInput();
    // Re-reads the widget's style values; every override runs this version, which re-applies the
    // size limits, marks the widget for alignment and clears kFlagStyleChanged.
    virtual void onStyleSheetChanged();
    // After the children were aligned in a layout pass [nothing].
    virtual void onChildsAligned();
    // Packing's size setters [setSize with the other dimension kept].
    virtual void setArrangedWidth(int width);
    virtual void setArrangedHeight(int height);
    // The opaque part of the widget in window coordinates; false when there is none.
    virtual bool getOpaqueRegion(Vosk::Region& out) const;
    // The widget's own answer to which part must be repainted for these aspects: 0 the default
    // rule, 1 the whole widget, 2 `region` (widget-local) [0].
    virtual int getInvalidRegion(Vosk::Region& region, unsigned aspects);

    // --- Tree ---------------------------------------------------------------------------------------

    // Appends `child` as the last child under the identifier `name`, taking it from its old parent
    // (this one included: re-inserting moves it to the end). Refused (false) for a null child, the
    // widget itself and any of its ancestors.
    bool insertChildWidget(const Ptr& child, const std::string& name);
    // Removes the child (by identity); false when it is not a child.
    bool eraseChild(const Ptr& child);
    bool eraseChild(Children::const_iterator it);
    void clearChildren();
    // Raises the widget above its siblings (z-index one above the topmost sibling's).
    void toFront();
    // Makes the z-ordered child list current (rebuilt only when its length differs).
    void recreateChildrenByZIndexCollection() const;

    Widget* getParent() const { return m_pParent; }
    const Children& getChildren() const { return m_collChilds; }
    // Lowest z-index first; equal z-indexes in insertion order. Valid after
    // recreateChildrenByZIndexCollection.
    const Children& getChildrenByZIndex() const { return m_collChildsByZIndex; }
    // True when `w` is this widget or one of its descendants.
    bool isSelfOrAncestorOf(const Widget* w) const;

    // --- Pane attachment ---------------------------------------------------------------------------

    // Attaches the subtree to a pane, or detaches it (null): children first; a widget whose pane
    // changes gets onShow(false) and its old pane's onWidgetRemoved, and loses kFlagShown.
    void setPane(Pane* pane);
    // The pane is going away: forgets it in the whole subtree, without callbacks.
    void paneDestroyed();
    // Activation by the layout pass; children follow.
    void activate(Pane& pane, bool active, bool fromParent);
    Pane* getPane() const { return m_pPane; }

    // --- States -----------------------------------------------------------------------------------

    void setActive(bool active);
    void setVisible(bool visible);
    // Sets the widget's own enabled flag; children learn it in the next layout pass.
    void setEnabled(bool enabled);
    void setSelected(bool selected);
    void setCanOver(bool canOver);
    void setNoAlign(bool noAlign);

    bool isActive() const { return (m_uFlags & kFlagActive) != 0; }
    bool isVisible() const { return (m_uFlags & kFlagVisible) != 0; }
    // Own and parent-enabled flags both set.
    bool isEnabled() const { return (m_uFlags & kBothEnabled) == kBothEnabled; }
    bool isSelected() const { return (m_uFlags & kFlagSelected) != 0; }
    bool isNoAlign() const { return (m_uFlags & kFlagNoAlign) != 0 || m_bFloating; }
    bool isFloating() const { return m_bFloating; }
    // The pane's down widget while its left button is recorded as pressed.
    bool isDown() const;
    bool isOver() const;
    bool isFocus() const;
    bool isInput() const;
    bool hasFlags(std::uint64_t mask) const { return (m_uFlags & mask) == mask; }
    std::uint64_t getFlags() const { return m_uFlags; }

    // Moves key focus to the first of this widget and its ancestors that can hold it.
    void setFocus();

    // --- Identity ---------------------------------------------------------------------------------

    std::string getId() const { return m_id.string(); }
    orvo::symbol getIdSymbol() const { return m_id; }
    std::string getStyle() const { return m_style.string(); }
    orvo::symbol getStyleSymbol() const { return m_style; }
    // Sets the style class and drops the cached rules; schedules no re-read.
    void setStyle(const Vosk::CharSequence& styleClass);
    // Adds or replaces an attribute; a change schedules a style re-read.
    void setAttribute(const std::string& name, const std::string& value);
    const AttributesMap& getAttributes() const { return m_attributes; }

    // --- Style ------------------------------------------------------------------------------------

    // Marks the widget and its subtree for a style re-read in the next layout pass.
    void setStyleSheetChanged();
    // Runs onStyleSheetChanged at once.
    void reloadStyleSheetValues();
    // Drops the subtree's entries from the serving sheet's cache (for widgets with a pane).
    void removeFromCache() const;
    // The common last step of the concrete widgets' style operations: the style class (when not
    // null), the 18 x 18 default size, a re-read request and the widget's cached rules dropped.
    void styleDefault(const char* styleClass);
    // The style value of the first applying rule, or null (see StyleEngine).
    const Property* findStyleProperty(orvo::symbol name) const;
    // The widget's value of one property, for T of int, unsigned, bool, const Mirra::Font* and
    // LazyPicture: the first rule that applies to the widget in its present attributes and states
    // decides. Its value when it holds a T (for bool, any truth reading), the empty value of T
    // (0, false, null, no picture) for the identifier "no"; otherwise, and without a pane, the
    // default. `found`, when given, tells whether a rule supplied the value. The value is
    // returned as a copy, so a temporary default never outlives the call.
    template <class T>
    T getStyleProperty(orvo::symbol name, const T& defaultValue, bool* found = nullptr) const;
    // "font", with the library's default font as the default.
    const Mirra::Font* getFontProperty() const;
    // The pane's backing scale factor; 1.0 without a pane.
    float getBackingScaleFactor() const;

    // --- Timer ------------------------------------------------------------------------------------

    // Arms the widget timer for `ticks` master ticks; 0 or less cancels. Without a pane the count
    // waits for the first layout pass in one.
    void setTimer(int ticks);

    // --- Geometry ---------------------------------------------------------------------------------

    void setSize(const Vosk::Point& size);
    void setPos(const Vosk::Point& pos);
    void setMargin(const Margin& margin);
    // Layout requests.
    void setAlign();
    void setParentAlign();

    const Vosk::Point& getPos() const { return m_ptPos; }
    const Vosk::Point& getSize() const { return m_ptSize; }
    const Vosk::Point& getMinSize() const { return m_ptMinSize; }
    const Vosk::Point& getMaxSize() const { return m_ptMaxSize; }
    const Vosk::Point& getAbsPos() const { return m_ptAbsPos; }
    const Vosk::Point& getContentOffset() const { return m_ptContentOffset; }
    const Margin& getMargin() const { return m_margin; }
    const Margin& getOuterMargin() const { return m_outerMargin; }
    const Vosk::Rect& getClipRect() const { return m_rcClip; }
    int getZIndex() const { return m_iZIndex; }
    // The widget's rectangle in window coordinates.
    Vosk::Rect getRect() const;
    // The clip rectangle cut to the inner margin: where the children are visible.
    Vosk::Rect getChildClipRect() const;

    // The layout pass over the subtree; `invalid` receives the old and new clip rectangles of the
    // widgets that moved.
    void align(Pane& pane, const Vosk::Rect& clip, Vosk::Region& invalid);
    // Packs the active, arranged children one after another from the given edge.
    void arrangeChilds(eWidgetAlignment direction, int spacing);
    bool updateClipRect(const Vosk::Rect& parentChildClip, Vosk::Region& invalid, bool addToInvalid);
    void updateClipRectFromParent();
    // A widget-local point in the pane's window (screen-independent) coordinates; (0, 0) without
    // a pane.
    Vosk::Point getTranslatedLocalToWindow(const Vosk::Point& local) const;

    // The hit test of one subtree at `point` (window coordinates).
    static LocateResult locateTarget(Widget& w, const std::pair<unsigned, Mirra::MouseEventData*>& event,
                                     const Vosk::Point& point);
    static LocateResult locateTarget(Widget& w,
                                     const std::pair<unsigned, Mirra::DragDropRequestEventData*>& event,
                                     const Vosk::Point& point);

    // --- Invalidation and painting ----------------------------------------------------------------

    // Requests a repaint of the aspects (0: every aspect); no layout.
    void setInvalid(unsigned aspects);
    // Adds the subtree's invalid areas to `out` (window coordinates) and clears them.
    void collectInvalidRegions(Vosk::Region& out);
    void resetInvalidRegions();
    void updateOpaqueChildsRegion();
    // Paints the subtree into the canvas, limited to `region` (window coordinates).
    void paint(Canvas& canvas, const Vosk::Region& region);
    void postPaintAlign();
    std::uint32_t getInvalidAspects() const { return m_uInvalidAspects.load(); }
    const Vosk::Region& getInvalidRegionField() const { return m_invalidRegion; }
    int getPostPaintCount() const { return m_iPostPaintCount; }

    // The help id for the pane's context help; -1 for none. The application writes it directly.
    int m_iHelpId = -1;
    // Refines the hit area (widget-local point); empty means the whole clip rectangle.
    std::function<bool(const Vosk::Point&)> m_fnHitTest;

protected:
    friend class Pane;

    orvo::symbol m_id;
    Widget* m_pParent = nullptr;
    Children m_collChilds;
    Pane* m_pPane = nullptr;
    Vosk::Point m_ptPos;
    Vosk::Point m_ptContentOffset;
    Vosk::Point m_ptAbsPos;
    int m_iZIndex = 0;
    mutable Children m_collChildsByZIndex;
    Vosk::Point m_ptSize;
    Vosk::Point m_ptMinSize;
    Vosk::Point m_ptMaxSize;
    Margin m_margin;
    Margin m_outerMargin;
    Vosk::Rect m_rcClip;
    orvo::symbol m_style;
    AttributesMap m_attributes;
    int m_iPendingTimer = 0;
    std::uint64_t m_uFlags = kDefaultFlags;
    bool m_bFloating = false;
    std::atomic<std::uint32_t> m_uInvalidAspects{0};
    std::atomic<bool> m_bAlignPending{false};
    Vosk::Region m_invalidRegion;
    Vosk::Region m_opaqueChildsRegion;
    int m_iPostPaintCount = 0;

    void setFlag(std::uint64_t flag, bool on)
    {
        if (on)
            m_uFlags |= flag;
        else
            m_uFlags &= ~flag;
    }

private:
    template <class Record, class Filter>
    static LocateResult locate(Widget& w, unsigned id, Record* record, const Vosk::Point& point,
                               Filter filter);
    // Adds `delta` to the post-paint count of this widget and its ancestors.
    void addPostPaintCount(int delta);
    // Marks the pane's update word.
    void orPaneUpdate(unsigned bits) const;
};

namespace Algorithm {
// Which margin a margin group of the style sheets sets.
enum MarginType : int { MarginInner = 0, MarginOuter = 1 };
// Reads one margin group with `reader` (name, int default, bool* found) -> int: the all-sides
// property (when found) sets all four sides, then each side property overrides its side; sides no
// rule gives keep their value.
void adjustMarginToStyle(Margin& margin, MarginType type,
                         const std::function<int(orvo::symbol, int, bool*)>& reader);
} // namespace Algorithm

} // namespace Orvo::Vela
