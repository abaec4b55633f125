#include "Cocoa/EventTimerManagerMacosBridge.h"

#include <Foundation/NSRunLoop.h>
#include <Foundation/NSTimer.h>
#include <Vosk/ClassFactory.h>
#include <objc/message.h>
#include <objc/runtime.h>

#include <cstring>

namespace Orvo::Mirra {

namespace {

Class timerCallbackClass();

// The class's instance variables, looked up once when it is registered: every tick reads and writes
// them, and a look-up by name walks the class's variables.
Ivar g_bridgeIvar = nullptr;
Ivar g_timerIvar = nullptr;
Ivar g_intervalIvar = nullptr;

id getIvarPtr(id self, Ivar ivar)
{
    return object_getIvar(self, ivar);
}

void setIvarPtr(id self, Ivar ivar, id value)
{
    object_setIvar(self, ivar, value);
}

float getIvarFloat(id self, Ivar ivar)
{
    float value;
    std::memcpy(&value, reinterpret_cast<char*>(self) + ivar_getOffset(ivar), sizeof value);
    return value;
}

void setIvarFloat(id self, Ivar ivar, float value)
{
    std::memcpy(reinterpret_cast<char*>(self) + ivar_getOffset(ivar), &value, sizeof value);
}

EventTimerManagerMacosBridge* bridgeOf(id self)
{
    return reinterpret_cast<EventTimerManagerMacosBridge*>(getIvarPtr(self, g_bridgeIvar));
}

// A new one-shot timer with the stored interval, in the current run loop's common modes; "timer"
// holds it (retained).
[[gnu::hot]] void armTimer(id self)
{
    NSTimer* timer = NSTimer::timerWithTimeInterval(getIvarFloat(self, g_intervalIvar), self,
                                                    OBJC_SELECTOR("onTimer:"), nil, NO);
    NSRunLoop::currentRunLoop()->addTimer(timer, NSRunLoopCommonModes);
    setIvarPtr(self, g_timerIvar, objc_retain(timer));
}

[[gnu::hot]] void dropTimer(id self)
{
    id timer = getIvarPtr(self, g_timerIvar);
    setIvarPtr(self, g_timerIvar, nil);
    msg<void>(timer, OBJC_SELECTOR("invalidate"));
    objc_release(timer);
}

id initWithBridge(id self, SEL, EventTimerManagerMacosBridge* bridge)
{
    self = msgSuper<id>(timerCallbackClass(), self, OBJC_SELECTOR("init"));
    if (!self)
        return nil;
    setIvarPtr(self, g_bridgeIvar, reinterpret_cast<id>(bridge));
    setIvarFloat(self, g_intervalIvar, static_cast<float>(bridge->installingPeriod().count()) / 1000.0f);
    armTimer(self);
    return self;
}

[[gnu::hot]] void onTimer(id self, SEL, id)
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
    setIvarPtr(self, g_bridgeIvar, nil);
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
        g_bridgeIvar = class_getInstanceVariable(cls, "bridge");
        g_timerIvar = class_getInstanceVariable(cls, "timer");
        g_intervalIvar = class_getInstanceVariable(cls, "interval");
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
