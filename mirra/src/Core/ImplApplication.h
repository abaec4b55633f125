#pragma once
// The application's private part: the pending delayed tasks and the requests to the platform
// (terminating, the main menu, showing and hiding). The tasks table is shared with the tasks'
// blocks, so a task that outlives its application (one that destroyed it) still finds it.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include <dispatch/dispatch.h>
#include <objc/objc.h>

#include <Mirra/Application.h>

namespace Orvo::Mirra::DETAIL {

class ImplApplication {
public:
    ImplApplication();
    // Cancels every pending task: none of them runs.
    ~ImplApplication();

    // 'quit' asks the shared NSApplication to terminate from the next pass of the run loop's default
    // mode (so never inside a modal run); other commands are ignored.
    void postCommandExecuteEvent(int commandId);

    TimerHandle executeAfter(std::chrono::microseconds delay, std::function<void()> fn);
    void cancelTimer(TimerHandle handle);
    static void executeOnMainThread(std::function<void()> fn);

    // Makes `menu` (an NSMenu; nil: none) the shared application's main menu.
    static void installMainMenu(id menu);

    // The number of tasks still pending (for tests).
    size_t pendingTaskCount() const;

private:
    struct Tasks {
        std::mutex mutex;
        std::map<TimerHandle, dispatch_block_t> pending;
        TimerHandle next = 0;
    };
    std::shared_ptr<Tasks> m_tasks;
};

} // namespace Orvo::Mirra::DETAIL
