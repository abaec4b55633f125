#include "Cocoa/EventTimerManagerMacosBridge.h"

#include <Foundation/NSRunLoop.h>
#include <Foundation/NSTimer.h>
#include <Vosk/ClassFactory.h>
#include <objc/message.h>

namespace Orvo::Mirra {

namespace {

using Vosk::OBJC::getIvarFloat;
using Vosk::OBJC::getIvarPtr;
using Vosk::OBJC::setIvarFloat;
using Vosk::OBJC::setIvarPtr;

Class timerCallbackClass();

EventTimerManagerMacosBridge* bridgeOf(id self)
{
    return reinterpret_cast<EventTimerManagerMacosBridge*>(getIvarPtr(self, "bridge"));
}

// A new one-shot timer with the stored interval, in the current run loop's common modes; "timer"
// holds it (retained).
void armTimer(id self)
{
    NSTimer* timer = NSTimer::timerWithTimeInterval(getIvarFloat(self, "interval"), self,
                                                    OBJC_SELECTOR("onTimer:"), nil, NO);
    NSRunLoop::currentRunLoop()->addTimer(timer, NSRunLoopCommonModes);
    setIvarPtr(self, "timer", objc_retain(timer));
}

void dropTimer(id self)
{
    id timer = getIvarPtr(self, "timer");
    setIvarPtr(self, "timer", nil);
    msg<void>(timer, OBJC_SELECTOR("invalidate"));
    objc_release(timer);
}

id initWithBridge(id self, SEL, EventTimerManagerMacosBridge* bridge)
{
    self = msgSuper<id>(timerCallbackClass(), self, OBJC_SELECTOR("init"));
    if (!self)
        return nil;
    setIvarPtr(self, "bridge", reinterpret_cast<id>(bridge));
    setIvarFloat(self, "interval", static_cast<float>(bridge->installingPeriod().count()) / 1000.0f);
    armTimer(self);
    return self;
}

void onTimer(id self, SEL, id)
{
    EventTimerManagerMacosBridge* bridge = bridgeOf(self);
    if (!bridge)
        return;
    dropTimer(self);
    armTimer(self);
    bridge->notifySubscribers(); // may deinstall: self is not touched afterwards
}

void detach(id self, SEL)
{
    dropTimer(self);
    setIvarPtr(self, "bridge", nil);
}

struct TimerCallbackClass {
    Class cls = nullptr;
    Vosk::OBJC::ClassFactory factory{cls};

    TimerCallbackClass()
    {
        if (!factory.generateUniqueClass("ComOrvoCocoaNSTimerCallback", "NSObject"))
            return;
        factory.addMemberVar("bridge", sizeof(void*), 3, "^v");
        factory.addMemberVar("timer", sizeof(id), 3, "@");
        factory.addMemberVar("interval", sizeof(float), 2, "f");
        factory.addMethod(sel("initWithEventTimerManagerMacosBridge:"), &initWithBridge);
        factory.addMethod(sel("detach"), &detach);
        factory.addMethod(sel("onTimer:"), &onTimer);
        factory.doRegister();
    }
};

Class timerCallbackClass()
{
    static TimerCallbackClass s_class;
    return s_class.cls;
}

// Built during static initialisation, as the other Cocoa classes of the framework.
[[maybe_unused]] const Class s_timerCallbackClassAtStart = timerCallbackClass();

} // namespace

EventTimerManagerMacosBridge::EventTimerManagerMacosBridge(EventTimerManager& manager)
    : AbstractEventTimerManagerOsBridge(manager)
{
}

EventTimerManagerMacosBridge::~EventTimerManagerMacosBridge()
{
    deinstall();
}

void EventTimerManagerMacosBridge::install(std::chrono::milliseconds period)
{
    if (m_timerCallback)
        return;
    // A pool of its own: the timer is autoreleased, and a subscription may be made outside any loop.
    void* pool = objc_autoreleasePoolPush();
    m_installingPeriod = period;
    id object = msg<id>(timerCallbackClass(), OBJC_SELECTOR("alloc"));
    m_timerCallback = msg<id>(object, OBJC_SELECTOR("initWithEventTimerManagerMacosBridge:"), this);
    objc_autoreleasePoolPop(pool);
}

void EventTimerManagerMacosBridge::deinstall()
{
    if (!m_timerCallback)
        return;
    id object = m_timerCallback;
    m_timerCallback = nil;
    msg<void>(object, OBJC_SELECTOR("detach"));
    objc_release(object);
}

std::unique_ptr<AbstractEventTimerManagerOsBridge>
AbstractEventTimerManagerOsBridge::create(EventTimerManager& manager)
{
    return std::make_unique<EventTimerManagerMacosBridge>(manager);
}

} // namespace Orvo::Mirra
