/*
 * Lets callers attach a callback to a run loop and have it run when the loop reports an activity.
 * The public functions turn the opaque reference into its ObserverItem and pass the request to
 * that item or to the loop; the loop later calls observe, which runs the callback. The CF object
 * owns its item, and the item points back to the object so that the callback can be given it.
 * Creation must store the item before the reference is used elsewhere, because observerOf
 * dereferences it at once.
 */
#include <CoreFoundation/CFRunLoop.h>

#include "RunLoopObjects.h"

namespace orvo::platform::cf {

namespace {
// The runtime keeps the address of this record, as the key for repeated registration and to find
// finalize at dealloc, so it must outlive all observers.
const CFRuntimeClass kObserverClass = {
    "__CFRunLoopObserver", nullptr, destroy<__CFRunLoopObserver>, nullptr, nullptr, nullptr};
} // namespace

ObserverItem::ObserverItem(CFRunLoopObserverRef owner, CFOptionFlags activities, bool repeats, CFIndex order,
                           CFRunLoopObserverCallBack callout, const CFRunLoopObserverContext* context)
    : RunLoopObserver(static_cast<uint32_t>(activities), repeats, order), m_owner(owner), m_callout(callout),
      m_context(adoptContext(context))
{
}

namespace {
// The callout with the context's info retained around it; out of line, so that a callout without
// a hold is a plain jump.
[[gnu::noinline]] void calloutHeld(CFRunLoopObserverCallBack callout, CFRunLoopObserverRef owner,
                                   Activity activity, const CFRunLoopObserverContext& context)
{
    InfoHold<CFRunLoopObserverContext> hold(context);
    if (callout)
        callout(owner, activity, context.info);
}
} // namespace

[[gnu::hot]] void ObserverItem::observe(RunLoop&, Activity activity)
{
    // Releasing the info has to follow the callout, so this path cannot end in a plain jump and is
    // split off.
    if (m_context.retain)
        return calloutHeld(m_callout, m_owner, activity, m_context);
    if (m_callout) // nothing to hold: the callout is the last call
        m_callout(m_owner, activity, m_context.info);
}

ObserverItem& observerOf(CFRunLoopObserverRef observer, const char* function)
{
    return *object<__CFRunLoopObserver>(observer, CFRunLoopObserverGetTypeID(), function)->item;
}

} // namespace orvo::platform::cf

using namespace orvo::platform::cf;

CFTypeID CFRunLoopObserverGetTypeID()
{
    static const CFTypeID typeID = _CFRuntimeRegisterClass(&kObserverClass);
    return typeID;
}

CFRunLoopObserverRef CFRunLoopObserverCreate(CFAllocatorRef, CFOptionFlags activities, Boolean repeats,
                                             CFIndex order, CFRunLoopObserverCallBack callout,
                                             CFRunLoopObserverContext* context)
{
    // The object comes first because the item stores it as its owner.
    auto* observer = _CFRuntimeCreate<__CFRunLoopObserver>(CFRunLoopObserverGetTypeID());
    observer->item =
        std::make_unique<ObserverItem>(observer, activities, repeats != 0, order, callout, context);
    return observer;
}

void CFRunLoopObserverInvalidate(CFRunLoopObserverRef observer)
{
    observerOf(observer, __func__).invalidate();
}

Boolean CFRunLoopObserverIsValid(CFRunLoopObserverRef observer)
{
    return observerOf(observer, __func__).isValid();
}

void CFRunLoopAddObserver(CFRunLoopRef rl, CFRunLoopObserverRef observer, CFRunLoopMode mode)
{
    loopOf(rl, __func__).addObserver(observerOf(observer, __func__), modeIdFor(mode, __func__));
}

void CFRunLoopRemoveObserver(CFRunLoopRef rl, CFRunLoopObserverRef observer, CFRunLoopMode mode)
{
    loopOf(rl, __func__).removeObserver(observerOf(observer, __func__), modeIdFor(mode, __func__));
}
