#pragma once
// Pane: the host of one widget tree.
//
// It holds the root (shared), the overlays (shared; widgets of the tree that are hit-tested first
// and painted last), the widgets the pointer and keyboard address (over, entered, down, focus,
// input: plain pointers that onWidgetRemoved clears whenever a widget leaves the pane), the widget
// timers, the pending layout and repaint word and the application's help manager.
//
// Driving it: the window calls onEvent with its mouse and key events, executeTimers and update on
// each master tick, and paint with the region update collected. The plain Pane's platform
// operations (cursor, clipboard, text input, file dialog, key focus) do nothing, so a tree can be
// driven without a window; the windowing pane binds them to a framework window.
//
// Widget mouse events: for button b (1 left, 2 right, 4 middle) the id is 100001 + 6 * kind + b,
// kinds press 0, release 1, click 2, double click 3, drag 4; move, enter and leave keep the
// framework's ids (1002, 1004, 1005), and so does the relative move (1006). Points are relative to
// the receiving widget.
//
// Threads: main thread only; m_uUpdate is atomic because widgets set its bits alongside their
// atomic invalid masks, and overlaySignal takes its own mutex.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/path.hpp>

#include <Vela/Signal.h>
#include <Vela/Widget.h>
#include <Vosk/Point.h>
#include <Vosk/Rect.h>
#include <Vosk/Region.h>

namespace Orvo::Mirra {
class TextInputBase;
class WindowBase;
struct EventData;
struct KeyEventData;
struct MouseButtonEventData;
struct MouseEventData;
struct DragDropRequestEventData;
} // namespace Orvo::Mirra

namespace Orvo::Vela {

class Canvas;
class HelpManager;

// Index into the framework's table of standard cursors.
enum eStdCursor : int {
    kCursorArrow = 0,
};

// Widget mouse event ids.
enum eWidgetMouseEvent : unsigned {
    kWidgetMouseBase = 100001,
    kWidgetMouseKindPress = 0,
    kWidgetMouseKindRelease = 1,
    kWidgetMouseKindClick = 2,
    kWidgetMouseKindDoubleClick = 3,
    kWidgetMouseKindDrag = 4,
    kWidgetMouseLeftPress = 100002,
    kWidgetMouseRightPress = 100003,
    kWidgetMouseMiddlePress = 100005,
    kWidgetMouseLeftRelease = 100008,
    kWidgetMouseRightRelease = 100009,
    kWidgetMouseLeftClick = 100014,
    kWidgetMouseRightClick = 100015,
    kWidgetMouseLeftDoubleClick = 100020,
    kWidgetMouseLeftDrag = 100026,
};

constexpr unsigned widgetMouseEventId(unsigned kind, unsigned button)
{
    return kWidgetMouseBase + 6 * kind + button;
}

class Pane {
public:
    // Bits of m_uUpdate.
    enum eUpdate : unsigned { kUpdateRepaint = 1, kUpdateRelayout = 2 };
    enum eCommonTimeIntervals : int {
        kButtonRepeatDelay = 0,    // 5 ticks
        kButtonRepeatInterval = 1, // 1 tick
        kCommonInterval2 = 2,
        kCommonInterval3 = 3,
        kCommonInterval4 = 4,
    };
    // Bit 0 paints the tree, bit 1 the overlays; every mode but PaintOverlays clears first.
    enum ePaintMode : int { PaintClear = 0, PaintTree = 1, PaintOverlays = 2, PaintAll = 3 };
    // The number of button numbers the press state records (0 to 4).
    static constexpr unsigned kButtonSlots = 5;

    Pane();
    virtual ~Pane();

    Pane(const Pane&) = delete;
    Pane& operator=(const Pane&) = delete;

    // --- Platform operations (the plain pane's do nothing) ---------------------------------------

    // (0, 0, width, height).
    virtual Vosk::Rect getOverlayArea() const;
    // Invalidates the root.
    virtual void invalidateOverlayArea();
    virtual void setCursor(eStdCursor cursor);
    virtual void setCursorPos(const Vosk::Point& screenPoint);
    virtual void setCursor(void* platformCursor);
    virtual void resetCursor();
    virtual Vosk::Point translateToScreen(Vosk::Point point) const;
    virtual Vosk::Point translateToWindow(Vosk::Point point) const;
    // Runs pending layout now (in a 100 by 100 area) and requests a real layout of the root for
    // the next update.
    virtual void forceAlign();
    virtual Mirra::WindowBase* getWindow();
    virtual void startRelativeMouseMove();
    virtual void stopRelativeMouseMove();
    virtual std::string getTextFromClipboard();
    virtual void copyToClipboard(const std::string& text);
    virtual void textInputStart(Mirra::TextInputBase* client);
    virtual void textInputEnd();
    virtual void textInputResetMarkedRange();
    virtual void openFileDialog(bool save, const std::string& caption, const boost::filesystem::path& initial,
                                std::function<void(const boost::filesystem::path&)> chosen);
    // A widget of the tree that is hit-tested first and painted last; re-adding moves it to the top.
    virtual void addOverlayWidget(std::shared_ptr<Widget> widget);
    virtual void removeOverlayWidget(Widget& widget);
    // Key routing: up the input widget's chain, then up the focus widget's chain.
    virtual bool onKey(unsigned eventId, Mirra::KeyEventData* data);
    // Mouse ids 1000 to 1099 to onMouse, key ids 1100 to 1199 to onKey; others false.
    virtual bool onEvent(unsigned eventId, Mirra::EventData* data);
    virtual void setModalKeyInput(bool modal);
    virtual void setKeyFocus();
    virtual void killFocus();

    // --- Tree ---------------------------------------------------------------------------------------

    // Replaces the tree: the old one leaves the pane, the new root is attached under `name`, sized
    // to the pane and marked for style re-read and layout.
    void setRoot(std::shared_ptr<Widget> root, const std::string& name);
    const std::shared_ptr<Widget>& getRoot() const { return m_pRoot; }
    void eraseAllOverlayWidgets();
    const std::vector<std::shared_ptr<Widget>>& getOverlays() const { return m_collOverlays; }
    // Asks the style engine for the named default sheet, then marks the tree for a re-read.
    void loadDefaultStyleSheet(const std::string& name);

    // --- Addressed widgets -------------------------------------------------------------------------

    void setOver(const std::shared_ptr<Widget>& widget);
    void setDown(const std::shared_ptr<Widget>& widget);
    void setInput(const std::shared_ptr<Widget>& widget);
    // Every widget leaving this pane passes here; the pane forgets it in every role.
    void onWidgetRemoved(Widget& widget);

    Widget* getOver() const { return m_pOver; }
    Widget* getEntered() const { return m_pEntered; }
    Widget* getDown() const { return m_pDown; }
    Widget* getFocus() const { return m_pFocus; }
    Widget* getPrevFocus() const { return m_pPrevFocus; }
    Widget* getInput() const { return m_pInput; }
    bool isButtonPressed(unsigned button) const { return button < kButtonSlots && m_buttonPressed[button]; }
    const Vosk::Point& getMousePos() const { return m_ptMouse; }

    int getCommonTimeInterval(eCommonTimeIntervals index) const { return m_commonTimeIntervals.at(index); }

    // --- Mouse routing ------------------------------------------------------------------------------

    // False without a root; otherwise routes the event and answers true.
    bool onMouse(unsigned id, Mirra::MouseEventData* data);
    Widget::LocateResult filterMouseEventAndLocateTarget(unsigned id, Mirra::MouseEventData* data) const;
    Widget::LocateResult
    filterDragDropRequestEventAndLocateTarget(unsigned id, Mirra::DragDropRequestEventData* data) const;
    void onMouseButtonPressedEvent(Mirra::MouseButtonEventData* data, const std::shared_ptr<Widget>& target,
                                   const Vosk::Point& local);
    void onMouseButtonReleasedEvent(const std::shared_ptr<Widget>& target, Mirra::MouseButtonEventData* data);
    void checkMouseLeaveEnter(const std::shared_ptr<Widget>& target, const Vosk::Point& windowPoint,
                              unsigned modifiers);

    // --- Timers, layout and painting ----------------------------------------------------------------

    // One widget-timer tick.
    void executeTimers();
    // Runs pending layout (at most five passes) and adds the invalidated areas to `region`,
    // clipped to the pane area. Inline, an idle tick (nothing pending, nothing invalidated) costs
    // two tests and no call.
    void update(Vosk::Region& region)
    {
        if (m_pRoot && (m_uUpdate.load() != 0 || !region.isEmpty()))
            updatePending(region);
    }
    // Paints `region` of the tree into the canvas (an empty region: the whole root), then runs
    // the post-paint step.
    void paint(Canvas& canvas, const Vosk::Region& region, ePaintMode mode);
    void paintRegion(ePaintMode mode, const Vosk::Region& region, Canvas& canvas);
    // Resizes the pane and its root; overlays are dropped.
    void setSize(const Vosk::Point& size);
    const Vosk::Point& getSize() const { return m_size; }
    float getBackingScale() const { return m_fBackingScale; }
    unsigned getPendingUpdate() const { return m_uUpdate.load(); }
    // Remaining ticks per widget.
    const std::map<Widget*, int>& getTimers() const { return m_collTimers; }

    // Ors bits into the update word (what widgets do).
    void requestUpdate(unsigned bits) { m_uUpdate.fetch_or(bits); }

    // Optional mouse filter, called while no widget is down; true swallows the event.
    std::function<bool(Widget*, unsigned, Mirra::MouseEventData*)> m_fnMouseFilter;
    // Whose removal from the pane empties m_fnMouseFilter.
    Widget* m_pMouseFilterOwner = nullptr;
    // Told the over widget on pointer moves, and null on enter and leave.
    std::function<void(const Widget*)> m_fnOverChanged;
    // The application's help manager, not owned.
    HelpManager* m_pHelpManager = nullptr;
    // True when the overlay list becomes non-empty, false when it becomes empty.
    Signal<void(bool)> overlaySignal;

protected:
    friend class Widget;

    // Focus assignment from `w`: the first of it and its ancestors that can hold focus.
    void assignFocusFrom(Widget& w);
    // Runs up to five layout passes on the root while re-layout is requested; answers the pending
    // bits other than re-layout gathered on the way.
    unsigned runLayoutPasses(unsigned pending, const Vosk::Rect& area, Vosk::Region& region);
    // update's work once something is pending or invalidated.
    void updatePending(Vosk::Region& region);
    // Sends a widget mouse event through the widget's drag source part first.
    void sendButtonEvent(Widget& w, unsigned id, Mirra::MouseEventData* data);
    void sendMouseEvent(Widget& w, unsigned id, const Vosk::Point& local, unsigned modifiers);
    void invalidateWidget(Widget* w);
    void contextHelp(const Vosk::Point& windowPoint);
    // Takes a swallowed event, or the pointer leaving the window.
    void handleLeave(unsigned modifiers);

    Vosk::Point m_size;
    std::shared_ptr<Widget> m_pRoot;
    std::vector<std::shared_ptr<Widget>> m_collOverlays;
    Widget* m_pOver = nullptr;
    Widget* m_pEntered = nullptr;
    Widget* m_pDown = nullptr;
    bool m_bDoubleClicked = false;
    Widget* m_pFocus = nullptr;
    Widget* m_pPrevFocus = nullptr;
    Widget* m_pInput = nullptr;
    bool m_bFocusGetsKeys = true;
    std::atomic<unsigned> m_uUpdate{0};
    std::array<bool, kButtonSlots> m_buttonPressed{};
    Vosk::Point m_ptMouse;
    std::map<Widget*, int> m_collTimers;
    int m_iTimerDepth = 0;
    float m_fBackingScale = 1.0f;
    std::array<int, 5> m_commonTimeIntervals{{5, 1, 5, 10, 5}};
};

} // namespace Orvo::Vela
