// Semaphores as a table of counting semaphores, each a mutex, a count and a queue of waiters.
//
// A signal hands the count straight to the longest waiter (it is taken off the queue and woken),
// so a thread that starts to wait later can never overtake one that waits already.
#include <mach/semaphore.h>

#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

struct Waiter {
    std::condition_variable wake;
    bool granted = false;
};

struct Semaphore {
    std::mutex mutex;
    int count = 0;
    bool destroyed = false;
    std::list<Waiter*> waiters; // longest waiter first
};

class SemaphoreTable {
public:
    kern_return_t create(semaphore_t* name, int value)
    {
        auto sem = std::make_shared<Semaphore>();
        sem->count = value;
        std::lock_guard<std::mutex> lock(m_mutex);
        // Names run upwards and skip 0 and names in use, so a name is not reused while the
        // process could still hold the old one.
        do {
            ++m_lastName;
        } while (m_lastName == MACH_PORT_NULL || m_semaphores.count(m_lastName));
        m_semaphores.emplace(m_lastName, std::move(sem));
        *name = m_lastName;
        return KERN_SUCCESS;
    }

    std::shared_ptr<Semaphore> find(semaphore_t name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_semaphores.find(name);
        return it == m_semaphores.end() ? nullptr : it->second;
    }

    std::shared_ptr<Semaphore> remove(semaphore_t name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_semaphores.find(name);
        if (it == m_semaphores.end())
            return nullptr;
        std::shared_ptr<Semaphore> sem = std::move(it->second);
        m_semaphores.erase(it);
        return sem;
    }

private:
    std::mutex m_mutex;
    semaphore_t m_lastName = 0x1000;
    std::unordered_map<semaphore_t, std::shared_ptr<Semaphore>> m_semaphores;
};

SemaphoreTable& table()
{
    static SemaphoreTable* instance = new SemaphoreTable; // immortal: statics use semaphores at exit
    return *instance;
}

// Waits for the count; `deadline` null waits without limit.
kern_return_t waitOn(semaphore_t name, const std::chrono::steady_clock::time_point* deadline)
{
    std::shared_ptr<Semaphore> sem = table().find(name);
    if (!sem)
        return KERN_INVALID_ARGUMENT;
    std::unique_lock<std::mutex> lock(sem->mutex);
    if (sem->count > 0) { // nobody waits while the count is above 0
        --sem->count;
        return KERN_SUCCESS;
    }
    Waiter self;
    auto pos = sem->waiters.insert(sem->waiters.end(), &self);
    auto done = [&] { return self.granted || sem->destroyed; };
    bool inTime = true;
    if (deadline)
        inTime = self.wake.wait_until(lock, *deadline, done);
    else
        self.wake.wait(lock, done);
    if (self.granted)
        return KERN_SUCCESS;
    if (!sem->destroyed)
        sem->waiters.erase(pos); // destroy empties the queue itself
    return inTime ? KERN_TERMINATED : KERN_OPERATION_TIMED_OUT;
}

} // namespace

kern_return_t semaphore_create(task_t task, semaphore_t* semaphore, int policy, int value)
{
    if (task != mach_task_self())
        return KERN_INVALID_TASK;
    if (!semaphore || policy != SYNC_POLICY_FIFO || value < 0)
        return KERN_INVALID_ARGUMENT;
    return table().create(semaphore, value);
}

kern_return_t semaphore_destroy(task_t task, semaphore_t semaphore)
{
    if (task != mach_task_self())
        return KERN_INVALID_TASK;
    std::shared_ptr<Semaphore> sem = table().remove(semaphore);
    if (!sem)
        return KERN_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> lock(sem->mutex);
    sem->destroyed = true;
    for (Waiter* waiter : sem->waiters)
        waiter->wake.notify_one();
    sem->waiters.clear();
    return KERN_SUCCESS;
}

kern_return_t semaphore_signal(semaphore_t semaphore)
{
    std::shared_ptr<Semaphore> sem = table().find(semaphore);
    if (!sem)
        return KERN_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> lock(sem->mutex);
    if (sem->waiters.empty()) {
        ++sem->count;
        return KERN_SUCCESS;
    }
    Waiter* first = sem->waiters.front();
    sem->waiters.pop_front();
    first->granted = true;
    first->wake.notify_one();
    return KERN_SUCCESS;
}

kern_return_t semaphore_wait(semaphore_t semaphore)
{
    return waitOn(semaphore, nullptr);
}

kern_return_t semaphore_timedwait(semaphore_t semaphore, mach_timespec_t wait_time)
{
    if (wait_time.tv_nsec < 0 || wait_time.tv_nsec >= 1'000'000'000)
        return KERN_INVALID_VALUE;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait_time.tv_sec) +
                    std::chrono::nanoseconds(wait_time.tv_nsec);
    return waitOn(semaphore, &deadline);
}

int _semaphore_waiter_count(semaphore_t semaphore)
{
    std::shared_ptr<Semaphore> sem = table().find(semaphore);
    if (!sem)
        return -1;
    std::lock_guard<std::mutex> lock(sem->mutex);
    return static_cast<int>(sem->waiters.size());
}
