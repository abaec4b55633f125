// The application's requests to the platform: delayed and main-thread tasks on the main queue,
// the terminate request, the main menu, showing and hiding.
#include "Core/ImplApplication.h"

#include <AppKit/NSApplication.h>
#include <Foundation/NSRunLoop.h>
#include <Vosk/ScopedCFTypeRef.h>

#include <dispatch/dispatch.h>

namespace Orvo::Mirra {

namespace DETAIL {

ImplApplication::ImplApplication() : m_tasks(std::make_shared<Tasks>()) {}

// Cancelled blocks that have not started will not run. One already running holds only a weak
// reference to the table, so it can finish after this object is gone.
ImplApplication::~ImplApplication()
{
    std::lock_guard<std::mutex> lock(m_tasks->mutex);
    for (auto& task : m_tasks->pending)
        dispatch_block_cancel(task.second);
    m_tasks->pending.clear();
}

void ImplApplication::postCommandExecuteEvent(int commandId)
{
    if (commandId != kCommandQuit)
        return;
    // The zero delay puts the request on the run loop, so terminate: runs after the caller has
    // returned and not inside its call.
    NSDelayedPerforming::performSelector(NSApplication::sharedApplication(), OBJC_SELECTOR("terminate:"), nil,
                                         0);
}

TimerHandle ImplApplication::executeAfter(std::chrono::microseconds delay, std::function<void()> fn)
{
    // The lock is held until the block is both recorded and scheduled, so a block that fires at
    // once cannot erase its entry before it exists.
    std::lock_guard<std::mutex> lock(m_tasks->mutex);
    const TimerHandle handle = m_tasks->next++;
    std::weak_ptr<Tasks> tasks = m_tasks;
    dispatch_block_t block = dispatch_block_create(DISPATCH_BLOCK_DETACHED, [tasks, handle, fn] {
        // The task runs without the lock, so it may itself call executeAfter or cancelTimer; the
        // mutex is not recursive.
        fn();
        if (std::shared_ptr<Tasks> table = tasks.lock()) {
            std::lock_guard<std::mutex> lock(table->mutex);
            table->pending.erase(handle);
        }
    });
    m_tasks->pending[handle] = block;
    // Microseconds become nanoseconds, so 250 ms arrives as 250000 and becomes 250000000. A
    // negative delay counts as zero.
    const int64_t nanos = delay.count() > 0 ? delay.count() * 1000 : 0;
    dispatch_after(dispatch_walltime(nullptr, nanos), dispatch_get_main_queue(), block);
    return handle;
}

// An unknown handle, or one whose task has finished, is ignored. Cancelling does not interrupt a
// task that has already started.
void ImplApplication::cancelTimer(TimerHandle handle)
{
    std::lock_guard<std::mutex> lock(m_tasks->mutex);
    auto found = m_tasks->pending.find(handle);
    if (found == m_tasks->pending.end())
        return;
    dispatch_block_cancel(found->second);
    m_tasks->pending.erase(found);
}

void ImplApplication::executeOnMainThread(std::function<void()> fn)
{
    // The call is queued even when made on the main thread, and it is not in the table, so it can
    // be neither cancelled nor counted.
    dispatch_async(dispatch_get_main_queue(), [fn] { fn(); });
}

void ImplApplication::installMainMenu(id menu)
{
    if (menu)
        msg<void>(NSApplication::sharedApplication(), OBJC_SELECTOR("setMainMenu:"), menu);
}

// A task still counts while it is running, since its entry goes only after fn returns.
size_t ImplApplication::pendingTaskCount() const
{
    std::lock_guard<std::mutex> lock(m_tasks->mutex);
    return m_tasks->pending.size();
}

} // namespace DETAIL

void Application::showApplication(bool activate)
{
    NSApplication* app = NSApplication::sharedApplication();
    msg<void>(app, OBJC_SELECTOR("unhideWithoutActivation"));
    if (activate)
        msg<void>(app, OBJC_SELECTOR("activateIgnoringOtherApps:"), YES);
}

void Application::hideApplication()
{
    NSApplication* app = NSApplication::sharedApplication();
    msg<void>(app, OBJC_SELECTOR("hide:"), static_cast<id>(app));
}

bool Application::isApplicationVisible()
{
    return !msg<BOOL>(NSApplication::sharedApplication(), OBJC_SELECTOR("isHidden"));
}

bool Application::isApplicationActive()
{
    return msg<BOOL>(NSApplication::sharedApplication(), OBJC_SELECTOR("isActive"));
}

} // namespace Orvo::Mirra
