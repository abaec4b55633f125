// NSThread and NSObject's main-thread performing (through the main dispatch queue, which the main
// run loop serves in its common modes).
#include <Foundation/FoundationSupport.h>
#include <Foundation/NSThread.h>

#include <dispatch/dispatch.h>
#include <objc/builtin.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "FoundationRegistration.h"
#include "OrvoPlatform/MainThread.h"

namespace {

struct NSThreadState {
    bool main = false;
};

NSThread* makeThread(bool main)
{
    auto* thread = static_cast<NSThread*>(class_createInstance(objc_getClass("NSThread"), 0));
    objc::stateOf<NSThreadState>(thread).main = main;
    return thread;
}

// The object of a thread other than the main one, released when the thread ends.
struct ThreadObject {
    NSThread* object = nullptr;
    ~ThreadObject() { objc_release(object); }
};

BOOL classIsMainThread(Class, SEL)
{
    return orvo::platform::isMainThread() ? YES : NO;
}
NSThread* currentThread(Class, SEL)
{
    if (orvo::platform::isMainThread()) {
        static NSThread* const s_main = makeThread(true); // lives as long as the process
        return s_main;
    }
    thread_local ThreadObject t_thread;
    if (!t_thread.object)
        t_thread.object = makeThread(false);
    return t_thread.object;
}
BOOL isMainThread(NSThread* self, SEL)
{
    return objc::stateOf<NSThreadState>(self).main ? YES : NO;
}

// Lets a thread that waits for a main-thread perform go on once it ran.
class Completion {
public:
    void signal()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
        m_done.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_finished; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
};

// As performSelector:withObject: sends: a method that takes no argument may be performed too.
void perform(id receiver, SEL op, id object)
{
    msg<id>(receiver, OBJC_SELECTOR("performSelector:withObject:"), op, object);
}

void performSelectorOnMainThread(id self, SEL, SEL op, id object, BOOL waitUntilDone)
{
    if (waitUntilDone && orvo::platform::isMainThread()) {
        perform(self, op, object);
        return;
    }
    objc_retain(self);
    objc_retain(object);
    std::shared_ptr<Completion> completion = waitUntilDone ? std::make_shared<Completion>() : nullptr;
    dispatch_async(dispatch_get_main_queue(), [self, op, object, completion] {
        perform(self, op, object);
        objc_release(object);
        objc_release(self);
        if (completion)
            completion->signal();
    });
    if (completion)
        completion->wait();
}

} // namespace

OBJC_BUILTIN_CLASS(NSThread, NSObject, NSThreadState)
{
    objc::addClassMethod(cls, sel("isMainThread"), &classIsMainThread);
    objc::addClassMethod(cls, sel("currentThread"), &currentThread);
    objc::addMethod(cls, sel("isMainThread"), &isMainThread);

    objc::addMethod(objc_getClass("NSObject"), sel("performSelectorOnMainThread:withObject:waitUntilDone:"),
                    &performSelectorOnMainThread);
}

namespace NSThreadPerformAdditions {

void performSelectorOnMainThread(id receiver, SEL op, id object, BOOL waitUntilDone)
{
    orvo::platform::foundation::ensureRegistered();
    msg<void>(receiver, OBJC_SELECTOR("performSelectorOnMainThread:withObject:waitUntilDone:"), op, object,
              waitUntilDone);
}

} // namespace NSThreadPerformAdditions
