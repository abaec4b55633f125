#include <CoreFoundation/CFRunLoop.h>
#include <objc/message.h>

#include <atomic>
#include <cstddef>

#include "OrvoPlatform/Clock.h"
#include "RunLoopObjects.h"

namespace orvo::platform::cf {

std::atomic<CFTypeID> g_timerTypeID{_kCFRuntimeNotATypeID};

namespace {
const CFRuntimeClass kTimerClass = {"__NSCFTimer", "NSTimer", destroy<__CFRunLoopTimer>,
                                    nullptr,       nullptr,   nullptr};

// The runtime class of every timer.
[[gnu::hot]] Class timerClass()
{
    static const Class s_class = _CFRuntimeGetObjCClass(CFRunLoopTimerGetTypeID());
    return s_class;
}

// Where the bytes kept after a timer for its context's info start: aligned for any type.
constexpr size_t kInfoOffset = (sizeof(__CFRunLoopTimer) + alignof(std::max_align_t) - 1) /
                               alignof(std::max_align_t) * alignof(std::max_align_t);

void* infoStorageOf(__CFRunLoopTimer* timer)
{
    return reinterpret_cast<char*>(timer) + kInfoOffset;
}

// What the timer class's dealloc (the CF runtime's) does with a timer whose last reference went:
// the type's finalize, then its memory freed. Instances are made with that class alone, which has
// the method itself, so no other dealloc can apply: the loop giving up a timer's last reference
// (as every one-shot timer ends) sends no message.
void deallocTimer(__CFRunLoopTimer* timer)
{
    if (timer->isa != timerClass()) {
        msg<void>(timer, OBJC_SELECTOR("dealloc"));
        return;
    }
    kTimerClass.finalize(timer);
    object_dispose(timer);
}

// A new timer with its item, and with `infoSize` zeroed bytes after it that replace the context's
// info when there are any (`context->info` is set to their address).
[[gnu::hot]] __CFRunLoopTimer* newTimer(uint64_t fireNanos, CFTimeInterval interval, CFIndex order,
                                        CFRunLoopTimerCallBack callout, CFRunLoopTimerContext* context,
                                        size_t infoSize)
{
    auto* timer = _CFRuntimeCreate<__CFRunLoopTimer>(
        timerTypeID(), infoSize ? kInfoOffset - sizeof(__CFRunLoopTimer) + infoSize : 0);
    if (!timer)
        return nullptr;
    if (infoSize && context)
        context->info = infoStorageOf(timer);
    timer->item.emplace(timer, fireNanos, interval, order, callout, context);
    return timer;
}
} // namespace

[[gnu::hot]] TimerItem::TimerItem(CFRunLoopTimerRef owner, uint64_t fireNanos, CFTimeInterval interval,
                                  CFIndex order, CFRunLoopTimerCallBack callout,
                                  const CFRunLoopTimerContext* context)
    : RunLoopTimer(fireNanos, nanosFromSeconds(interval), order), m_owner(owner),
      m_intervalSeconds(interval > 0 ? interval : 0), m_callout(callout), m_context(adoptContext(context))
{
}

// As objc_release: from 0 the count wraps to OBJC_RC_IMMORTAL while the timer is deallocated.
[[gnu::hot]] void TimerItem::release()
{
    if (objc::dropReference(reinterpret_cast<id>(m_owner)))
        deallocTimer(m_owner); // ends this item
}

[[gnu::hot]] void TimerItem::fire()
{
    InfoHold<CFRunLoopTimerContext> hold(m_context);
    if (m_callout)
        m_callout(m_owner, m_context.info);
}

} // namespace orvo::platform::cf

using namespace orvo::platform::cf;

CFTypeID CFRunLoopTimerGetTypeID()
{
    static const CFTypeID typeID = [] {
        CFTypeID registered = _CFRuntimeRegisterClass(&kTimerClass);
        g_timerTypeID.store(registered, std::memory_order_relaxed);
        return registered;
    }();
    return typeID;
}

CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef, CFAbsoluteTime fireDate, CFTimeInterval interval,
                                       CFOptionFlags, CFIndex order, CFRunLoopTimerCallBack callout,
                                       CFRunLoopTimerContext* context)
{
    return newTimer(monotonicFromAbsolute(fireDate), interval, order, callout, context, 0);
}

[[gnu::hot]] CFRunLoopTimerRef _CFRunLoopTimerCreateWithDelay(CFAllocatorRef, CFTimeInterval delay,
                                                              CFTimeInterval interval, CFOptionFlags,
                                                              CFIndex order, CFRunLoopTimerCallBack callout,
                                                              CFRunLoopTimerContext* context, size_t infoSize)
{
    uint64_t now = orvo::platform::monotonicNanos();
    uint64_t ahead = nanosFromSeconds(delay);
    return newTimer(ahead >= kNever - now ? kNever : now + ahead, interval, order, callout, context,
                    infoSize);
}

CFAbsoluteTime CFRunLoopTimerGetNextFireDate(CFRunLoopTimerRef timer)
{
    return absoluteFromMonotonic(timerOf(timer, __func__).nextFireNanos());
}

void CFRunLoopTimerSetNextFireDate(CFRunLoopTimerRef timer, CFAbsoluteTime fireDate)
{
    timerOf(timer, __func__).setNextFireNanos(monotonicFromAbsolute(fireDate));
}

CFTimeInterval CFRunLoopTimerGetInterval(CFRunLoopTimerRef timer)
{
    return timerOf(timer, __func__).interval();
}

void CFRunLoopTimerGetContext(CFRunLoopTimerRef timer, CFRunLoopTimerContext* context)
{
    if (context)
        *context = timerOf(timer, __func__).context();
}

void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer)
{
    timerOf(timer, __func__).invalidate();
}

[[gnu::hot]] void _CFRunLoopTimerGetContextAndInvalidate(CFRunLoopTimerRef timer,
                                                         CFRunLoopTimerContext* context)
{
    TimerItem& item = timerOf(timer, __func__);
    if (context)
        *context = item.context();
    item.invalidate();
}

Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer)
{
    return timerOf(timer, __func__).isValid();
}

[[gnu::hot]] void CFRunLoopAddTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode)
{
    // The common modes, where every tick's timer goes, are known without a look-up.
    ModeId id = mode && mode == kCFRunLoopCommonModes ? kCommonModesId : modeIdFor(mode, __func__);
    loopOf(rl, __func__).addTimer(timerOf(timer, __func__), id);
}

void CFRunLoopRemoveTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode)
{
    loopOf(rl, __func__).removeTimer(timerOf(timer, __func__), modeIdFor(mode, __func__));
}

void _CFRunLoopTimerSetNextFireNanos(CFRunLoopTimerRef timer, UInt64 monotonicNanos)
{
    timerOf(timer, __func__).setNextFireNanos(monotonicNanos);
}

void _CFRunLoopTimerSetNextFireWallNanos(CFRunLoopTimerRef timer, SInt64 wallNanos)
{
    timerOf(timer, __func__).setNextFireWallNanos(wallNanos);
}

UInt64 _CFRunLoopTimerGetNextFireNanos(CFRunLoopTimerRef timer)
{
    return timerOf(timer, __func__).nextFireNanos();
}
