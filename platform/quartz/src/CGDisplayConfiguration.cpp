// Display reconfiguration callbacks, delivered from a run-loop source of the main loop.
#include <CoreGraphics/CGDisplayConfiguration.h>
#include <OrvoPlatform/QuartzDisplays.h>

#include <CoreFoundation/CFRunLoop.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// The callback and its userInfo together identify a registration, so one function can be
// registered several times with different userInfo.
struct Registration {
    CGDisplayReconfigurationCallBack callback;
    void* userInfo;
    bool operator==(const Registration& o) const { return callback == o.callback && userInfo == o.userInfo; }
};

struct Reconfigurations {
    std::vector<Registration> registrations; // main thread
    std::mutex mutex;
    std::deque<std::pair<CGDirectDisplayID, CGDisplayChangeSummaryFlags>> queued; // guarded by mutex
    CFRunLoopSourceRef source = nullptr;                                          // immortal

    Reconfigurations()
    {
        CFRunLoopSourceContext context{};
        context.info = this;
        context.perform = [](void* info) { static_cast<Reconfigurations*>(info)->deliverOne(); };
        source = CFRunLoopSourceCreate(nullptr, 0, &context);
        CFRunLoopAddSource(CFRunLoopGetMain(), source, kCFRunLoopCommonModes);
    }

    // One reconfiguration per perform, so that a callback that runs the loop sees the next inside.
    void deliverOne()
    {
        std::pair<CGDirectDisplayID, CGDisplayChangeSummaryFlags> change;
        {
            // The lock covers the queue only. Held during the callbacks, it would deadlock as soon
            // as one of them posted a change.
            std::lock_guard<std::mutex> lock(mutex);
            if (queued.empty())
                return;
            change = queued.front();
            queued.pop_front();
            // Several signals before a perform count as one, so the source is signalled again
            // while changes remain, and before the callbacks, which may run the loop.
            if (!queued.empty())
                CFRunLoopSourceSignal(source);
        }
        const std::vector<Registration> now = registrations; // a callback may remove itself
        // Walking the copy keeps the iteration valid when callbacks change the list. The search
        // skips an entry removed earlier in this round, whose userInfo may be gone; one added
        // meanwhile waits for the next change.
        for (const Registration& registration : now)
            if (std::find(registrations.begin(), registrations.end(), registration) != registrations.end())
                registration.callback(change.first, change.second, registration.userInfo);
    }
};

Reconfigurations& reconfigurations()
{
    // Never freed, because the run-loop source keeps a raw pointer to it. The static's
    // initialization is thread-safe, so the first use may come from a posting thread.
    static Reconfigurations* s_state = new Reconfigurations;
    return *s_state;
}

} // namespace

int32_t CGDisplayRegisterReconfigurationCallback(CGDisplayReconfigurationCallBack callback, void* userInfo)
{
    if (!callback)
        return 1001; // kCGErrorIllegalArgument
    auto& all = reconfigurations().registrations;
    const Registration registration{callback, userInfo};
    // A pair registered twice is kept once, so one removal is enough.
    if (std::find(all.begin(), all.end(), registration) == all.end())
        all.push_back(registration);
    return 0;
}

int32_t CGDisplayRemoveReconfigurationCallback(CGDisplayReconfigurationCallBack callback, void* userInfo)
{
    auto& all = reconfigurations().registrations;
    // Removing an unknown pair changes nothing and still succeeds.
    all.erase(std::remove(all.begin(), all.end(), Registration{callback, userInfo}), all.end());
    return 0;
}

namespace orvo::platform::quartz {

void postDisplayReconfiguration(CGDirectDisplayID display, CGDisplayChangeSummaryFlags flags)
{
    Reconfigurations& state = reconfigurations();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.queued.emplace_back(display, flags);
    }
    // The change is queued before the signal, so the perform finds it. A signal alone does not
    // wake a sleeping loop.
    CFRunLoopSourceSignal(state.source);
    CFRunLoopWakeUp(CFRunLoopGetMain());
}

} // namespace orvo::platform::quartz
