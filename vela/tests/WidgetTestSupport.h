#pragma once
// Shared fixtures of the widget tests: a concrete widget that records what reaches it, a help
// manager that records its calls, and the region pool every test needs.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <Mirra/Event.h>
#include <Vela/HelpManager.h>
#include <Vela/PaintContext.h>
#include <Vela/Pane.h>
#include <Vela/Widget.h>
#include <Vosk/Region.h>

namespace VelaTest {

using Orvo::Vela::Pane;
using Orvo::Vela::Widget;
using Orvo::Vosk::Point;
using Orvo::Vosk::Rect;
using Orvo::Vosk::Region;

// One recorded call: what, on which widget, with which event id and point.
struct Call {
    Call(std::string w, std::string on, unsigned i = 0, Point p = Point{}, unsigned b = 0)
        : what(std::move(w)), widget(std::move(on)), id(i), point(p), button(b)
    {
    }

    std::string what;
    std::string widget;
    unsigned id = 0;
    Point point;
    unsigned button = 0;

    friend bool operator==(const Call& a, const Call& b)
    {
        return a.what == b.what && a.widget == b.widget && a.id == b.id && a.point == b.point &&
               a.button == b.button;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Call& c)
{
    return os << c.what << "(" << c.widget << ", " << c.id << ", " << c.point.x << "," << c.point.y << ", b"
              << c.button << ")";
}

using Log = std::vector<Call>;

class TestWidget : public Widget {
public:
    explicit TestWidget(Log* log = nullptr) : m_pLog(log) {}

    orvo::symbol getClass() const override
    {
        static const orvo::symbol sc_sId("TestWidget");
        return sc_sId;
    }

    void onShow(bool shown) override { record(shown ? "show" : "hide"); }
    void onAlign() override
    {
        ++alignCount;
        if (fnOnAlign)
            fnOnAlign(*this);
    }
    void onChildsAligned() override
    {
        if (fnOnChildsAligned)
            fnOnChildsAligned(*this);
    }
    void onTimer() override
    {
        ++timerCount;
        if (fnOnTimer)
            fnOnTimer(*this);
    }
    void onPaint(Orvo::Vela::PaintContext& context) override
    {
        ++paintCount;
        paintPasses.push_back(context.getPass());
        if (paintOrder)
            paintOrder->push_back(getId());
        if (fnOnPaint)
            fnOnPaint(*this, context);
    }
    void onMouse(unsigned id, Orvo::Mirra::MouseEventData* data) override
    {
        unsigned button = 0; // press, release, click and double click carry a button record
        if (id >= Orvo::Vela::kWidgetMouseBase && id < Orvo::Vela::kWidgetMouseBase + 24)
            button = static_cast<Orvo::Mirra::MouseButtonEventData*>(data)->button;
        if (m_pLog)
            m_pLog->push_back(Call{"mouse", getId(), id, data->point, button});
        if (fnOnMouse)
            fnOnMouse(*this, id);
    }
    void onWheel(Orvo::Mirra::MouseWheelEventData* data) override
    {
        if (handlesWheel) {
            if (m_pLog)
                m_pLog->push_back(Call{"wheel", getId(), static_cast<unsigned>(data->delta), data->point, 0});
            return;
        }
        Widget::onWheel(data);
    }
    bool onKey(unsigned id, Orvo::Mirra::KeyEventData*) override
    {
        if (m_pLog)
            m_pLog->push_back(Call{"key", getId(), id, Point{}, 0});
        return takesKey;
    }
    void onInput() override { record(isInput() ? "input+" : "input-"); }

    // Direct access to state the tests arrange.
    using Widget::m_bFloating;
    using Widget::m_iZIndex;
    using Widget::m_outerMargin;
    using Widget::m_ptMaxSize;
    using Widget::m_ptMinSize;
    using Widget::m_uFlags;

    void record(const char* what)
    {
        if (m_pLog)
            m_pLog->push_back(Call{what, getId(), 0, Point{}, 0});
    }

    Log* m_pLog;
    int alignCount = 0;
    int timerCount = 0;
    int paintCount = 0;
    std::vector<int> paintPasses;
    bool handlesWheel = false;
    bool takesKey = false;
    std::function<void(TestWidget&)> fnOnAlign;
    std::function<void(TestWidget&)> fnOnChildsAligned;
    std::function<void(TestWidget&)> fnOnTimer;
    std::function<void(TestWidget&, unsigned)> fnOnMouse;
    std::function<void(TestWidget&, Orvo::Vela::PaintContext&)> fnOnPaint;
    // Appended to by onPaint: the order in which widgets painted.
    std::vector<std::string>* paintOrder = nullptr;
};

inline std::shared_ptr<TestWidget> makeWidget(Log* log = nullptr)
{
    return std::make_shared<TestWidget>(log);
}

// Inserts a new child of the given size and position.
inline std::shared_ptr<TestWidget> addChild(Widget& parent, const std::string& name, Rect r,
                                            Log* log = nullptr)
{
    auto w = makeWidget(log);
    parent.insertChildWidget(w, name);
    w->setPos(Point{r.left, r.top});
    w->setSize(Point{r.width(), r.height()});
    return w;
}

// Runs the pane's update: layout and collection.
inline Region runUpdate(Pane& pane)
{
    Region region;
    pane.update(region);
    return region;
}

// The rectangles of a region in band order.
inline std::vector<Rect> rectsOf(const Region& region)
{
    std::vector<Rect> out;
    region.forEachRect([&](const Rect& r) { out.push_back(r); });
    return out;
}

// Framework mouse events as the window sends them, in window coordinates.
inline void sendButton(Pane& pane, Point p, Orvo::Mirra::eMouseButton button = Orvo::Mirra::kMouseButtonLeft,
                       Orvo::Mirra::eMouseButtonState action = Orvo::Mirra::kMouseButtonPress,
                       unsigned modifiers = 0)
{
    Orvo::Mirra::MouseButtonEventData e;
    e.point = p;
    e.modifiers = modifiers;
    e.button = button;
    e.action = action;
    pane.onEvent(Orvo::Mirra::kEventMouseButton, &e);
}

inline void sendPointer(Pane& pane, unsigned id, Point p)
{
    Orvo::Mirra::MouseEventData e;
    e.point = p;
    pane.onEvent(id, &e);
}

// A key event as the window sends it; answers whether a widget consumed it.
inline bool sendKey(Pane& pane, unsigned id, unsigned key, bool firstPress = true)
{
    Orvo::Mirra::KeyEventData e;
    e.key = key;
    e.firstPress = firstPress;
    return pane.onEvent(id, &e);
}

// One step of a user's script against a pane, in window coordinates.
enum class Act {
    Move,        // pointer moved (no button down)
    Drag,        // pointer moved with a button down
    Press,       // left press
    Release,     // left release
    DoublePress, // left press with the double-click action
    RightPress,
    RightRelease,
    LeaveWindow,  // the pointer leaves the window
    Tick,         // one widget-timer tick
    ReturnDown,   // Return key down
    ReturnRepeat, // auto-repeated Return key down
    OtherKeyDown, // a key other than Return
    ReturnUp,
};

// Performs the step; key steps answer whether the key was consumed, the others false.
inline bool perform(Pane& pane, Act act, Point p, unsigned modifiers = 0)
{
    using namespace Orvo::Mirra;
    switch (act) {
    case Act::Move:
        sendPointer(pane, kEventMouseMoved, p);
        break;
    case Act::Drag:
        sendPointer(pane, kEventMouseDragged, p);
        break;
    case Act::Press:
        sendButton(pane, p, kMouseButtonLeft, kMouseButtonPress, modifiers);
        break;
    case Act::Release:
        sendButton(pane, p, kMouseButtonLeft, kMouseButtonRelease, modifiers);
        break;
    case Act::DoublePress:
        sendButton(pane, p, kMouseButtonLeft, kMouseButtonDoubleClick, modifiers);
        break;
    case Act::RightPress:
        sendButton(pane, p, kMouseButtonRight, kMouseButtonPress, modifiers);
        break;
    case Act::RightRelease:
        sendButton(pane, p, kMouseButtonRight, kMouseButtonRelease, modifiers);
        break;
    case Act::LeaveWindow:
        sendPointer(pane, kEventMouseExited, p);
        break;
    case Act::Tick:
        pane.executeTimers();
        break;
    case Act::ReturnDown:
        return sendKey(pane, kEventKeyDown, kKeyReturn | modifiers);
    case Act::ReturnRepeat:
        return sendKey(pane, kEventKeyDown, kKeyReturn | modifiers, false);
    case Act::OtherKeyDown:
        return sendKey(pane, kEventKeyDown, 6 | modifiers);
    case Act::ReturnUp:
        return sendKey(pane, kEventKeyUp, kKeyReturn | modifiers);
    }
    return false;
}

// A pane with a root called "root", laid out once. Widgets added through add() log to `log` and
// append their ids to `order` when they paint.
struct PaneFixture {
    Log log;
    std::vector<std::string> order;
    Pane pane;
    std::shared_ptr<TestWidget> root = makeWidget(&log);

    explicit PaneFixture(Point size = Point{200, 100})
    {
        pane.setSize(size);
        root->paintOrder = &order;
        pane.setRoot(root, "root");
        runUpdate(pane);
        log.clear();
    }

    std::shared_ptr<TestWidget> add(Widget& parent, const std::string& name, Rect r)
    {
        auto w = addChild(parent, name, r, &log);
        w->paintOrder = &order;
        return w;
    }
};

class RecordingHelpManager : public Orvo::Vela::HelpManager {
public:
    void performContextHelpAction(const Widget* widget, const std::string& text) override
    {
        calls.push_back("show " + widget->getId() + ": " + text);
    }
    void resetContextHelpAction() override { calls.push_back("reset"); }

    std::vector<std::string> calls;
};

} // namespace VelaTest
