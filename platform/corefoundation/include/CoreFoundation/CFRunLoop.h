#pragma once
// Run loops: one per thread, with named modes holding timers, sources and observers.
//
// A loop runs only on its own thread (CFRunLoopRun, CFRunLoopRunInMode); its callouts run there,
// inside the run, and may run the loop again (nested runs, in the same or another mode). Adding
// and removing items, CFRunLoopSourceSignal, CFRunLoopStop and CFRunLoopWakeUp may be called from
// any thread. Each pass of a run drains an autorelease pool. A timer, source or observer is
// retained, and its context info retained through the context's retain callback, for the length
// of each of its callouts, so one released inside its own callout is not touched afterwards.
//
// The common modes (kCFRunLoopCommonModes) are default, "NSModalPanelRunLoopMode" and
// "NSEventTrackingRunLoopMode"; an item added there is in each of them, and in any mode added with
// CFRunLoopAddCommonMode later. The main thread's loop holds the main dispatch queue in its common
// modes, so a run of it in a common mode never ends with kCFRunLoopRunFinished.
//
// Time: timers run on the monotonic clock of orvo::platform::currentClock() (a timer given a wall-
// clock date with _CFRunLoopTimerSetNextFireWallNanos runs on its wall clock). Fire dates are
// CFAbsoluteTime on this interface and monotonic nanoseconds inside: a date is converted with the
// offset between wall and monotonic time at the moment it is given or read, so a change of the wall
// clock does not move a timer. Dates and intervals are rounded to the microsecond; a date more than
// about 31 years ahead never comes (and reads back as 4001-01-01). On a virtual clock a loop never
// sleeps while a timer or its deadline is ahead; it advances the clock instead (see
// OrvoTesting/VirtualTime.h). With neither, it waits for a real wake-up from another thread.
#include <CoreFoundation/CFBase.h>

using CFRunLoopRef = struct __CFRunLoop*;
using CFRunLoopSourceRef = struct __CFRunLoopSource*;
using CFRunLoopObserverRef = struct __CFRunLoopObserver*;
using CFRunLoopTimerRef = struct __CFRunLoopTimer*;
using CFRunLoopMode = CFStringRef;

using CFRunLoopRunResult = SInt32;
enum : CFRunLoopRunResult {
    kCFRunLoopRunFinished = 1, // the mode holds no source and no timer
    kCFRunLoopRunStopped = 2,
    kCFRunLoopRunTimedOut = 3,
    kCFRunLoopRunHandledSource = 4,
};

using CFRunLoopActivity = CFOptionFlags;
enum : CFRunLoopActivity {
    kCFRunLoopEntry = 1UL << 0,
    kCFRunLoopBeforeTimers = 1UL << 1,
    kCFRunLoopBeforeSources = 1UL << 2,
    kCFRunLoopBeforeWaiting = 1UL << 5,
    kCFRunLoopAfterWaiting = 1UL << 6,
    kCFRunLoopExit = 1UL << 7,
    kCFRunLoopAllActivities = 0x0FFFFFFFUL,
};

// Set during static initialisation; code that runs before main uses CFSTR("kCFRunLoopDefaultMode"),
// which is the same object.
extern const CFRunLoopMode kCFRunLoopDefaultMode;
extern const CFRunLoopMode kCFRunLoopCommonModes;

// Wall time: seconds since 2001-01-01 00:00:00 UTC, from the platform clock's wall time.
constexpr CFTimeInterval kCFAbsoluteTimeIntervalSince1970 = 978307200.0;
CFAbsoluteTime CFAbsoluteTimeGetCurrent();

// Loops ------------------------------------------------------------------------------------

CFTypeID CFRunLoopGetTypeID();
// The calling thread's loop, made on first use and released when the thread ends ("Get" rule).
CFRunLoopRef CFRunLoopGetCurrent();
// The main thread's loop, from any thread; it lives until the process ends.
CFRunLoopRef CFRunLoopGetMain();
// The mode of the loop's innermost run, NULL when it is not running.
CFRunLoopMode CFRunLoopCopyCurrentMode(CFRunLoopRef rl);
void CFRunLoopAddCommonMode(CFRunLoopRef rl, CFRunLoopMode mode);

// Runs the current thread's loop in the default mode until it is stopped or finishes.
void CFRunLoopRun();
// Runs the current thread's loop in `mode` for at most `seconds` (0: one pass that does not wait);
// with `returnAfterSourceHandled` it returns after the first source was performed. Timers never
// count as a handled source.
CFRunLoopRunResult CFRunLoopRunInMode(CFRunLoopMode mode, CFTimeInterval seconds,
                                      Boolean returnAfterSourceHandled);
// Ends the loop's innermost run (or, when it is not running, its next run) with kCFRunLoopRunStopped.
void CFRunLoopStop(CFRunLoopRef rl);
// Makes a waiting loop run a pass, for instance after a source was signalled from another thread.
void CFRunLoopWakeUp(CFRunLoopRef rl);

void CFRunLoopAddSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode);
void CFRunLoopRemoveSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode);
void CFRunLoopAddObserver(CFRunLoopRef rl, CFRunLoopObserverRef observer, CFRunLoopMode mode);
void CFRunLoopRemoveObserver(CFRunLoopRef rl, CFRunLoopObserverRef observer, CFRunLoopMode mode);
// A timer belongs to one loop: adding it to a second loop does nothing.
void CFRunLoopAddTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode);
void CFRunLoopRemoveTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode);

// Sources ----------------------------------------------------------------------------------
// A version-0 source is performed once in the next pass after it was signalled, in a mode that
// holds it; `schedule` and `cancel` hear it being added to and removed from a loop's modes.
// `info` is retained at creation and released when the source goes.

struct CFRunLoopSourceContext {
    CFIndex version; // 0; other versions are not supported and give NULL
    void* info;
    const void* (*retain)(const void* info);
    void (*release)(const void* info);
    CFStringRef (*copyDescription)(const void* info);
    Boolean (*equal)(const void* info1, const void* info2);
    CFHashCode (*hash)(const void* info);
    void (*schedule)(void* info, CFRunLoopRef rl, CFRunLoopMode mode);
    void (*cancel)(void* info, CFRunLoopRef rl, CFRunLoopMode mode);
    void (*perform)(void* info);
};

CFTypeID CFRunLoopSourceGetTypeID();
CFRunLoopSourceRef CFRunLoopSourceCreate(CFAllocatorRef allocator, CFIndex order,
                                         CFRunLoopSourceContext* context);
void CFRunLoopSourceSignal(CFRunLoopSourceRef source);
// Removes the source from every mode of every loop; it is never performed again.
void CFRunLoopSourceInvalidate(CFRunLoopSourceRef source);
Boolean CFRunLoopSourceIsValid(CFRunLoopSourceRef source);

// Observers --------------------------------------------------------------------------------
// Called on the loop's thread at the activities of their mask, in `order`; a non-repeating observer
// is invalidated after its first call. Before each wait (also a virtual one) the loop calls its
// kCFRunLoopBeforeWaiting observers: the display pass of the windows hangs there.

struct CFRunLoopObserverContext {
    CFIndex version;
    void* info;
    const void* (*retain)(const void* info);
    void (*release)(const void* info);
    CFStringRef (*copyDescription)(const void* info);
};
using CFRunLoopObserverCallBack = void (*)(CFRunLoopObserverRef observer, CFRunLoopActivity activity,
                                           void* info);

CFTypeID CFRunLoopObserverGetTypeID();
CFRunLoopObserverRef CFRunLoopObserverCreate(CFAllocatorRef allocator, CFOptionFlags activities,
                                             Boolean repeats, CFIndex order,
                                             CFRunLoopObserverCallBack callout,
                                             CFRunLoopObserverContext* context);
void CFRunLoopObserverInvalidate(CFRunLoopObserverRef observer);
Boolean CFRunLoopObserverIsValid(CFRunLoopObserverRef observer);

// Timers -----------------------------------------------------------------------------------
// A timer fires once its fire date has come, in a mode that holds it. Timers due in the same pass
// fire in the order of their fire dates, then of `order`, then of their first insertion. A
// repeating timer (interval > 0) moves on by whole intervals past the time it fired; a one-shot
// timer is invalidated when its callout returns. A timer never fires while its own callout runs
// (a nested run inside it does not fire it again).

struct CFRunLoopTimerContext {
    CFIndex version;
    void* info;
    const void* (*retain)(const void* info);
    void (*release)(const void* info);
    CFStringRef (*copyDescription)(const void* info);
};
using CFRunLoopTimerCallBack = void (*)(CFRunLoopTimerRef timer, void* info);

CFTypeID CFRunLoopTimerGetTypeID();
// `flags` is unused, as on the platform. `info` is retained at creation and released when the
// timer goes.
CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef allocator, CFAbsoluteTime fireDate,
                                       CFTimeInterval interval, CFOptionFlags flags, CFIndex order,
                                       CFRunLoopTimerCallBack callout, CFRunLoopTimerContext* context);
CFAbsoluteTime CFRunLoopTimerGetNextFireDate(CFRunLoopTimerRef timer);
void CFRunLoopTimerSetNextFireDate(CFRunLoopTimerRef timer, CFAbsoluteTime fireDate);
CFTimeInterval CFRunLoopTimerGetInterval(CFRunLoopTimerRef timer);
void CFRunLoopTimerGetContext(CFRunLoopTimerRef timer, CFRunLoopTimerContext* context);
// Removes the timer from its loop; it never fires again.
void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer);
Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer);

// Platform extensions ----------------------------------------------------------------------

// The AppKit modes of the common modes, "NSModalPanelRunLoopMode" and "NSEventTrackingRunLoopMode"
// (also reachable before main as CFSTR of those names).
extern const CFRunLoopMode _kCFRunLoopModalPanelMode;
extern const CFRunLoopMode _kCFRunLoopEventTrackingMode;

// A source that calls `callout` on every pass of a run in one of its modes in which `fd` is readable
// (or at end of file, or in error): the callout is to read what is there. `info` is not retained.
// The descriptor stays the caller's; a descriptor closed while the source is in a loop invalidates
// the source. NULL when fd is negative.
using _CFRunLoopFileDescriptorCallBack = void (*)(CFRunLoopSourceRef source, int fd, void* info);
CFRunLoopSourceRef _CFRunLoopSourceCreateForFileDescriptor(CFAllocatorRef allocator, int fd, CFIndex order,
                                                           _CFRunLoopFileDescriptorCallBack callout,
                                                           void* info);

// A timer as CFRunLoopTimerCreate makes it, first due `delay` seconds from now on the platform's
// monotonic clock (to the microsecond), without the detour through CFAbsoluteTime. With `infoSize`
// above 0 and a context, the timer keeps that many zeroed bytes (aligned for any type) for its
// context's info, whose pointer they replace, and `context->info` is set to their address for the
// caller to fill: the context's retain and release get that address, and the bytes go with the
// timer's memory, after its release.
CFRunLoopTimerRef _CFRunLoopTimerCreateWithDelay(CFAllocatorRef allocator, CFTimeInterval delay,
                                                 CFTimeInterval interval, CFOptionFlags flags, CFIndex order,
                                                 CFRunLoopTimerCallBack callout,
                                                 CFRunLoopTimerContext* context, size_t infoSize = 0);
// The fire date in monotonic nanoseconds of the platform clock, without the rounding of CFAbsoluteTime.
void _CFRunLoopTimerSetNextFireNanos(CFRunLoopTimerRef timer, UInt64 monotonicNanos);
// A fire date on the wall clock (nanoseconds since 1970): the timer comes when the wall clock
// reaches it, also after the system time was changed or the machine slept, until it is given a
// monotonic date again.
void _CFRunLoopTimerSetNextFireWallNanos(CFRunLoopTimerRef timer, SInt64 wallNanos);
// The fire date in monotonic nanoseconds (a wall-clock date as it stands now).
UInt64 _CFRunLoopTimerGetNextFireNanos(CFRunLoopTimerRef timer);
// CFRunLoopTimerGetContext (when context is not NULL), then CFRunLoopTimerInvalidate, in one step.
void _CFRunLoopTimerGetContextAndInvalidate(CFRunLoopTimerRef timer, CFRunLoopTimerContext* context);
// The earliest fire date of the timers in `mode` of the loop, in monotonic nanoseconds;
// UINT64_MAX when there is none.
UInt64 _CFRunLoopGetNextTimerFireNanos(CFRunLoopRef rl, CFRunLoopMode mode);
// How many timers, sources and observers `mode` of the loop holds (for tests that look for items
// left behind); null pointers are skipped.
void _CFRunLoopGetItemCounts(CFRunLoopRef rl, CFRunLoopMode mode, CFIndex* timers, CFIndex* sources,
                             CFIndex* observers);
// Whether the innermost run of the loop ends with the pass in progress whatever its further
// callouts do: it was stopped, it returns after a handled source, or its timeout has passed. False
// when the loop is not running. For a callout on the loop's thread (a source that performs several
// queued items leaves the rest to the run that goes on).
Boolean _CFRunLoopInnermostRunEnds(CFRunLoopRef rl);
// Runs the current thread's loop in `mode` until nothing is ready at the current time (no signalled
// source, no due timer, no readable descriptor, also after the before-waiting observers ran),
// without advancing the clock. kCFRunLoopRunTimedOut when idle; Stopped or Finished as a run ends.
CFRunLoopRunResult _CFRunLoopRunUntilIdle(CFRunLoopMode mode);
