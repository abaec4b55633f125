#pragma once
// The CF objects of the run loop. Each holds its engine object (RunLoopEngine.h); an engine item
// counts its references through its CF object, so a loop that holds an item keeps the CF object.
// The CF objects are runtime objects: their references are counted by the runtime directly.
#include <CoreFoundation/CFRunLoop.h>
#include <objc/runtime.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "CFInternal.h"
#include "RunLoopEngine.h"

namespace orvo::platform::cf {

// Mode names and their ids, one table for the process; a name is copied when first used and
// recognised afterwards by identity or by CFEqual. A NULL name is fatal.
ModeId modeIdFor(CFStringRef name, const char* function);
CFStringRef modeNameFor(ModeId id);

// CFAbsoluteTime and monotonic nanoseconds of the current clock, at the current offset between the
// two, rounded to the microsecond.
uint64_t monotonicFromAbsolute(CFAbsoluteTime date);
CFAbsoluteTime absoluteFromMonotonic(uint64_t nanos);
constexpr double kForeverSeconds = 1e9; // beyond this a date or timeout never comes

// Seconds (a timeout or an interval) as nanoseconds rounded to the microsecond; 0 for none or
// less, kNever for about 31 years or more. Inline: every timer made reads two.
inline uint64_t nanosFromSeconds(CFTimeInterval seconds)
{
    if (!(seconds > 0))
        return 0;
    if (seconds >= kForeverSeconds)
        return kNever;
    // Rounded half away from zero, as llround does, without the call: below 2^52 a double less its
    // whole part is exact, and twice that part reaches 1 from a half on. Signed conversions are
    // single instructions, and no further constant is read.
    double micros = seconds * 1e6;
    auto whole = static_cast<int64_t>(micros);
    double part = micros - static_cast<double>(whole);
    return static_cast<uint64_t>(whole + static_cast<int64_t>(part + part)) * 1000;
}

// The engine loop of a CFRunLoop; each pass runs inside an autorelease pool.
class Loop final : public RunLoop {
public:
    Loop(CFRunLoopRef owner, bool servesMainQueue) : RunLoop(servesMainQueue), m_owner(owner) {}
    static CFRunLoopRef ownerOf(RunLoop& loop) { return static_cast<Loop&>(loop).m_owner; }

private:
    void beginPass() override;
    void endPass() override;

    CFRunLoopRef m_owner;
    std::vector<void*> m_pools; // the pool of each pass in progress, innermost last
};

// Retains a context's info for the length of a callout (when the context can retain it).
template <class Context> class InfoHold {
public:
    explicit InfoHold(const Context& context)
        : m_info(context.info), m_release(context.retain ? context.release : nullptr)
    {
        if (context.retain)
            context.retain(m_info);
    }
    ~InfoHold()
    {
        if (m_release)
            m_release(m_info);
    }
    InfoHold(const InfoHold&) = delete;
    InfoHold& operator=(const InfoHold&) = delete;

private:
    void* m_info;
    void (*m_release)(const void*);
};

// A context copied at creation, its info retained through its own retain callback.
template <class Context> Context adoptContext(const Context* context)
{
    Context copy{};
    if (context) {
        copy = *context;
        if (copy.retain)
            copy.info = const_cast<void*>(copy.retain(copy.info));
    }
    return copy;
}
template <class Context> void releaseContext(const Context& context)
{
    if (context.release)
        context.release(context.info);
}

class TimerItem final : public RunLoopTimer {
public:
    TimerItem(CFRunLoopTimerRef owner, uint64_t fireNanos, CFTimeInterval interval, CFIndex order,
              CFRunLoopTimerCallBack callout, const CFRunLoopTimerContext* context);
    ~TimerItem() override { releaseContext(m_context); }
    [[gnu::hot]] void retain() override { objc::addReference(reinterpret_cast<id>(m_owner)); }
    void release() override;
    CFTimeInterval interval() const { return m_intervalSeconds; }
    const CFRunLoopTimerContext& context() const { return m_context; }

private:
    void fire() override;

    CFRunLoopTimerRef m_owner;
    CFTimeInterval m_intervalSeconds; // as given; the engine keeps it rounded
    CFRunLoopTimerCallBack m_callout;
    CFRunLoopTimerContext m_context;
};

class SourceItem final : public RunLoopSource {
public:
    SourceItem(CFRunLoopSourceRef owner, CFIndex order, const CFRunLoopSourceContext& context);
    SourceItem(CFRunLoopSourceRef owner, CFIndex order, int fd, _CFRunLoopFileDescriptorCallBack callout,
               void* info);
    ~SourceItem() override { releaseContext(m_context); }
    [[gnu::hot]] void retain() override { objc::addReference(reinterpret_cast<id>(m_owner)); }
    void release() override;

private:
    void perform() override;
    void scheduled(RunLoop& loop, ModeId mode) override;
    void cancelled(RunLoop& loop, ModeId mode) override;

    CFRunLoopSourceRef m_owner;
    CFRunLoopSourceContext m_context{}; // custom sources
    _CFRunLoopFileDescriptorCallBack m_fdCallout = nullptr;
    void* m_fdInfo = nullptr;
};

class ObserverItem final : public RunLoopObserver {
public:
    ObserverItem(CFRunLoopObserverRef owner, CFOptionFlags activities, bool repeats, CFIndex order,
                 CFRunLoopObserverCallBack callout, const CFRunLoopObserverContext* context);
    ~ObserverItem() override { releaseContext(m_context); }
    void retain() override { objc_retain(reinterpret_cast<id>(m_owner)); }
    void release() override { objc_release(reinterpret_cast<id>(m_owner)); }

private:
    void observe(RunLoop& loop, Activity activity) override;

    CFRunLoopObserverRef m_owner;
    CFRunLoopObserverCallBack m_callout;
    CFRunLoopObserverContext m_context;
};

} // namespace orvo::platform::cf

struct __CFRunLoop : objc_object {
    std::unique_ptr<orvo::platform::cf::Loop> loop;
};
// The timer's engine object lies inside the CF object: a one-shot timer re-armed on every tick is
// made and freed as often, and one allocation each time is enough.
struct __CFRunLoopTimer : objc_object {
    std::optional<orvo::platform::cf::TimerItem> item;
};
struct __CFRunLoopSource : objc_object {
    std::unique_ptr<orvo::platform::cf::SourceItem> item;
};
struct __CFRunLoopObserver : objc_object {
    std::unique_ptr<orvo::platform::cf::ObserverItem> item;
};

namespace orvo::platform::cf {

// The ids of the loop and timer types, kept once registered (0 until then), so that the look-ups
// below read them without a call.
extern std::atomic<CFTypeID> g_loopTypeID;
extern std::atomic<CFTypeID> g_timerTypeID;
inline CFTypeID loopTypeID()
{
    CFTypeID typeID = g_loopTypeID.load(std::memory_order_relaxed);
    return typeID != _kCFRuntimeNotATypeID ? typeID : CFRunLoopGetTypeID();
}
inline CFTypeID timerTypeID()
{
    CFTypeID typeID = g_timerTypeID.load(std::memory_order_relaxed);
    return typeID != _kCFRuntimeNotATypeID ? typeID : CFRunLoopTimerGetTypeID();
}

// The engine objects behind references; NULL or a reference of another type is fatal. The
// loop's and the timer's are inline: a timer re-armed on every tick asks for them several times.
inline Loop& loopOf(CFRunLoopRef rl, const char* function)
{
    return *object<__CFRunLoop>(rl, loopTypeID(), function)->loop;
}
inline TimerItem& timerOf(CFRunLoopTimerRef timer, const char* function)
{
    return *object<__CFRunLoopTimer>(timer, timerTypeID(), function)->item;
}
SourceItem& sourceOf(CFRunLoopSourceRef source, const char* function);
ObserverItem& observerOf(CFRunLoopObserverRef observer, const char* function);

} // namespace orvo::platform::cf
