// The main window's widget tree as laid out in the states a user reaches: every widget on show
// lies wholly inside the part of its parent where children are seen, so nothing is cut off at an
// edge.
#include "RunningApp.h"

#include <OrvoPlatform/HeadlessDisplay.h>
#include <Vela/Widget.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace cp_test;
using Orvo::Vela::Widget;
using Orvo::Vosk::Rect;

// A rectangle as its corners, for the failure messages.
std::string corners(const Rect& r)
{
    std::ostringstream text;
    text << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
    return text.str();
}

// The path of every painted widget below `w` (itself painted) that is seen in part only: it meets
// the part of its parent where children are seen (the parent's clip rectangle less its inner
// margin) but does not lie wholly inside it. A widget wholly outside is not seen at all (the
// Multicore Cable rows stay active below a panel that an unplug shrank).
void collectCutWidgets(const Widget& w, const std::string& path, std::vector<std::string>& cut)
{
    const Rect inside = w.getChildClipRect();
    for (const auto& child : w.getChildren()) {
        if (!child->hasFlags(Widget::kPainted))
            continue;
        const std::string at = path.empty() ? child->getId() : path + "/" + child->getId();
        const Rect r = child->getRect();
        if (r.overlaps(inside) && !inside.contains(r))
            cut.push_back(at + " " + corners(r) + " outside " + corners(inside));
        collectCutWidgets(*child, at, cut);
    }
}

class WidgetGeometryTest : public RunningApp {
protected:
    // One master tick: the window lays out and paints what changed.
    static void tick() { orvo_test::advanceBy(40ms); }
    std::vector<std::string> cutWidgets() const
    {
        std::vector<std::string> cut;
        collectCutWidgets(*window()->controlPanel(), "", cut);
        return cut;
    }

    orvo_test::ScopedVirtualTime m_time;
};

TEST_F(WidgetGeometryTest, EveryWidgetOnShowLiesInsideItsParent)
{
    plugKessa(2);
    if (!start())
        return;
    const std::string about = "HeaderPanel/barTitleBackground/btnAbout", pages = kTab + "barButtons/";
    const auto page = [&](const char* button) { return widget(pages + button)->isSelected(); };
    const auto overlay = [&] { return window()->controlPanel()->isOverlayActive(); };
    const auto connected = [&] { return widget(kTab + "barChannels")->isEnabled(); };
    struct State {
        const char* name;
        std::function<void()> enter;
        std::function<bool()> reached;
    };
    const State states[] = {
        {"connected, Current page", [] {}, [&] { return connected() && page("btnCurrent"); }},
        {"Startup page, locked", [&] { click(pages + "btnStartup"); }, [&] { return page("btnStartup"); }},
        {"Startup page, unlocked", [&] { click(kInfo + "btnLock"); },
         [&] { return widget(kInfo + "btnSaveSettings")->isVisible(); }},
        {"About card over the Startup page", [&] { click(about); }, overlay},
        {"Current page again",
         [&] {
             click("AboutPanel");
             click(kInfo + "btnLock");
             click(pages + "btnCurrent");
         },
         [&] { return !overlay() && page("btnCurrent"); }},
        {"disconnected", [&] { m_bus->unplug(m_kessaId); }, [&] { return !connected(); }},
        {"About card, disconnected", [&] { click(about); }, overlay},
        {"revision 1 connected",
         [&] {
             click("AboutPanel");
             plugKessa(1);
         },
         [&] { return !overlay() && connected(); }},
    };
    for (const State& s : states) {
        SCOPED_TRACE(s.name);
        tick();
        s.enter();
        tick();
        ASSERT_TRUE(s.reached());
        EXPECT_EQ(cutWidgets(), std::vector<std::string>{});
    }
}

} // namespace
