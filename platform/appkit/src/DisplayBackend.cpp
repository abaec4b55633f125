// The installed display back-end and the queue of the events it hands in.
//
// The queue is a run-loop source in the main loop's common modes. A perform delivers the queued
// events in order, each in an autorelease pool of its own, and signals the source again while more
// are queued, so that a handler that runs the main loop (a modal or tracking run) receives the
// following events inside that run. When the handler returns, the next event follows at once,
// before the pass goes on to its timers: a press and a release queued together are both handled
// before the next tick. Only when the run that delivered it ends with this pass (it was stopped,
// the application accepted a stop, its timeout passed, or it returns after a source) are the rest
// left to the run that goes on.
#include <OrvoPlatform/DisplayBackend.h>

#include <CoreFoundation/CFRunLoop.h>
#include <OrvoPlatform/KeyboardLayoutSource.h>
#include <OrvoPlatform/QuartzDisplays.h>
#include <objc/runtime.h>

#include "AppKitInternal.h"
#include "AppKitMenus.h"

#include <deque>
#include <mutex>
#include <utility>

namespace orvo::platform::display {

namespace {

class EventQueue final : public DisplayEventSink {
public:
    EventQueue()
    {
        CFRunLoopSourceContext context{};
        context.info = this;
        context.perform = [](void* info) { static_cast<EventQueue*>(info)->deliver(); };
        m_source = CFRunLoopSourceCreate(nullptr, 0, &context);
        CFRunLoopAddSource(CFRunLoopGetMain(), m_source, kCFRunLoopCommonModes);
    }

    void post(DisplayEvent event) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back(std::move(event));
        }
        CFRunLoopSourceSignal(m_source);
        CFRunLoopWakeUp(CFRunLoopGetMain());
    }

    void drop()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
    }

    void setHandler(DisplayEventHandler handler) { m_handler = std::move(handler); }

private:
    void deliver()
    {
        DisplayEvent event;
        while (take(event)) {
            void* pool = objc_autoreleasePoolPush();
            // Opening and choosing from menus are the menus' own business; the rest is the handler's.
            if (!appkit::handleMenuEvent(event) && m_handler) {
                DisplayEventHandler handler = m_handler; // the handler may replace itself
                handler(event);
            }
            objc_autoreleasePoolPop(pool);
            if (_CFRunLoopInnermostRunEnds(CFRunLoopGetMain()) || appkit::applicationStopAccepted())
                return; // the source is signalled while events are queued
        }
    }

    // The oldest queued event, the source signalled again while more are queued.
    bool take(DisplayEvent& event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_events.empty())
            return false;
        event = std::move(m_events.front());
        m_events.pop_front();
        if (!m_events.empty())
            CFRunLoopSourceSignal(m_source);
        return true;
    }

    CFRunLoopSourceRef m_source = nullptr; // immortal, as the queue
    std::mutex m_mutex;
    std::deque<DisplayEvent> m_events;
    DisplayEventHandler m_handler;
};

struct Layer {
    EventQueue events;
    std::unique_ptr<DisplayBackend> backend;
    WindowId lastWindowId = 0;
};

// Immortal: alerts may come from static destructors.
[[gnu::hot]] Layer& layer()
{
    static Layer* s_layer = new Layer;
    return *s_layer;
}

} // namespace

bool installDisplayBackend(std::unique_ptr<DisplayBackend> backend)
{
    Layer& state = layer();
    if (std::unique_ptr<DisplayBackend> old = std::move(state.backend)) {
        old->stop();
        state.events.drop();
    }
    state.backend = std::move(backend);
    // Pointer warps come in global display coordinates: y downward from the top of the first screen.
    quartz::setPointerWarper([](double x, double y) {
        if (DisplayBackend* installed = installedDisplayBackend()) {
            const std::vector<ScreenModel> screens = installed->screens();
            const double height = screens.empty() ? 0 : screens.front().frame.size.height;
            installed->warpPointer(Point{x, height - y});
        }
    });
    orvo::platform::services::setKeyboardLayoutSource([]() -> const KeyboardLayoutModel* {
        DisplayBackend* installed = installedDisplayBackend();
        return installed ? installed->keyboardLayout() : nullptr;
    });
    return state.backend ? state.backend->start(state.events) : true;
}

[[gnu::hot]] DisplayBackend* installedDisplayBackend()
{
    return layer().backend.get();
}

std::unique_ptr<WindowPeer> createWindowPeer(const WindowDescription& description)
{
    Layer& state = layer();
    if (!state.backend)
        return nullptr;
    return state.backend->createWindow(++state.lastWindowId, description);
}

void setDisplayEventHandler(DisplayEventHandler handler)
{
    layer().events.setHandler(std::move(handler));
}

} // namespace orvo::platform::display
