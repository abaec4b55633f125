/*
 * Lets a test drive real windows against a headless display while a fake stands in for the
 * application. The fixture installs its FakeApplication as the window application link before the
 * test body and puts the previous link back afterwards, so what windows ask of the application
 * ends up in that object's public fields. A RecordingWindow logs each event it gets and then
 * passes it to the test's handler or to the base class. Time is virtual, so a test calls run() to
 * let pending work happen before it looks at the records.
 */
#pragma once
// A window of the framework on the headless display, with a recorder of its events and an
// application link that records what the windows ask of the application.
#include <AppKit/AppKit.h>
#include <Mirra/StandaloneWindow.h>
#include <OrvoPlatform/HeadlessDisplay.h>
#include <OrvoTesting/VirtualTime.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Cocoa/CocoaWindowImpl.h"
#include "Windowing/WindowAppLink.h"

namespace WindowTesting {

using namespace Orvo::Mirra;
namespace Vosk = Orvo::Vosk;

struct FakeApplication : DETAIL::WindowAppLink {
    bool sendEvent(unsigned id, EventData*) override
    {
        // Both send functions append to this one list, so the order between the two kinds of event
        // is kept.
        appEvents.push_back(id);
        return false;
    }
    bool sendWndEvent(unsigned id, EventData* data, WindowBase&) override
    {
        appEvents.push_back(id);
        // With refuseQuit set, the veto travels in the event data; the return value stays true
        // either way.
        if (id == kEventAppQueryQuit && refuseQuit)
            static_cast<QueryEventData*>(data)->answer = false;
        return true;
    }
    bool isQuitting() const override { return quitting; }
    void postQuit() override
    {
        ++quits;
        // Set before the callback runs, so code called from onQuit already sees isQuitting()
        // return true.
        quitting = true;
        if (onQuit)
            onQuit();
    }
    void addWindow(Window& w) override { windows.push_back(&w); }
    void removeWindow(Window& w) override
    {
        // Erases each entry equal to this window and keeps the order of the rest; a window that
        // was not added changes nothing. The list holds plain pointers and owns no window.
        windows.erase(std::remove(windows.begin(), windows.end(), &w), windows.end());
    }
    void setMainWindow(MainWindow* w) override { mainWindow = w; }
    bool isHighResolution() const override { return false; }
    int getAcceleratorCommand(unsigned key) const override
    {
        auto it = accelerators.find(key);
        // A key without an entry gives command 0, so a test cannot tell it from a key mapped to 0.
        return it == accelerators.end() ? 0 : it->second;
    }
    int getAppTarget() const override { return appTarget; }
    Vosk::Rect getDisplayBounds() const override { return Vosk::Rect{0, 0, 1920, 1080}; }
    void setSystemCursor(void* c) override { cursor = c; }
    void resetSystemCursor() override { cursor = nullptr; }

    std::vector<unsigned> appEvents;
    bool quitting = false;
    bool refuseQuit = false;
    int quits = 0;
    std::function<void()> onQuit;
    std::vector<Window*> windows;
    MainWindow* mainWindow = nullptr;
    std::map<unsigned, int> accelerators;
    int appTarget = 0;
    void* cursor = nullptr;
};

// A standalone window that logs its events; `handler` answers them (not handled without one).
class RecordingWindow : public StandaloneWindow {
public:
    // The counter is optional and belongs to the caller, and it must outlive the window because
    // the destructor writes to it.
    explicit RecordingWindow(int* destroyed = nullptr) : m_destroyed(destroyed) {}
    ~RecordingWindow() override
    {
        if (m_destroyed)
            ++*m_destroyed;
    }
    bool onEvent(unsigned id, EventData* data) override
    {
        // Logged before the handler answers, so refused events are counted too.
        events.push_back(id);
        if (id == kEventMouseButton) {
            auto* m = static_cast<MouseButtonEventData*>(data);
            // Packs two values into one number: button 1 with action 2 gives 12. This stays
            // unambiguous while the action is below 10.
            buttons.push_back(m->button * 10 + m->action);
            lastModifiers = m->modifiers;
            lastPoint = m->point;
        } else if (id == kEventMouseWheel) {
            auto* w = static_cast<MouseWheelEventData*>(data);
            wheels.push_back({w->delta, w->axis});
        } else if (id == kEventKeyDown || id == kEventKeyUp) {
            auto* k = static_cast<KeyEventData*>(data);
            keys.push_back({k->key, k->scanCode, k->firstPress});
        } else if (id == kEventTextEntered || id == kEventMarkedTextChanged) {
            texts.push_back((id == kEventTextEntered ? "text " : "marked ") +
                            (id == kEventTextEntered ? static_cast<TextEventData*>(data)->text
                                                     : static_cast<MarkedTextEventData*>(data)->text));
        } else if (id == kEventMouseDragged || id == kEventMouseMoved) {
            lastPoint = static_cast<MouseEventData*>(data)->point;
        }
        // A handler replaces the base class: its answer is final and the default handling does not
        // run.
        if (handler)
            return handler(id, data);
        return MainWindow::onEvent(id, data);
    }
    size_t count(unsigned id) const { return std::count(events.begin(), events.end(), id); }

    struct Key {
        unsigned key, scan;
        bool first;
        bool operator==(const Key& o) const { return key == o.key && scan == o.scan && first == o.first; }
    };
    std::vector<unsigned> events;
    std::vector<unsigned> buttons; // button * 10 + action
    std::vector<std::pair<int, int>> wheels;
    std::vector<Key> keys;
    std::vector<std::string> texts;
    // Set by button events alone, while lastPoint also follows moves and drags.
    unsigned lastModifiers = 0;
    Vosk::Point lastPoint;
    std::function<bool(unsigned, EventData*)> handler;

private:
    int* m_destroyed;
};

class CocoaWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_before = DETAIL::setWindowAppLink(&app);
        m_pool = objc_autoreleasePoolPush();
    }
    void TearDown() override
    {
        // The order matters: objects released with the pool, and work that then runs in the loop,
        // can still call the application link, so the link goes back last.
        objc_autoreleasePoolPop(m_pool);
        orvo_test::runUntilIdle();
        DETAIL::setWindowAppLink(m_before);
    }
    static void run() { orvo_test::runUntilIdle(); }
    static orvo::platform::headless::HeadlessDisplay& display()
    {
        return orvo::platform::headless::HeadlessDisplay::current();
    }
    // The newest back-end window (the tests show one window at a time).
    static orvo::platform::headless::HeadlessWindow& peer() { return *display().windows().back(); }
    static Window::CreateData fixedSize(int w = 200, int h = 100)
    {
        Window::CreateData data;
        data.flags = Window::CreateData::kHasSize;
        data.style = 0x01;
        // The rectangle starts at the origin, so its right and bottom edges equal the width and
        // height: the defaults give {0, 0, 200, 100}.
        data.rect = Vosk::Rect{0, 0, w, h};
        return data;
    }

    // Declared before app, so it is constructed first and destroyed last: virtual time covers the
    // whole life of the fake.
    orvo_test::ScopedVirtualTime m_time;
    FakeApplication app;

private:
    DETAIL::WindowAppLink* m_before = nullptr;
    void* m_pool = nullptr;
};

} // namespace WindowTesting
