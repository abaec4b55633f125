/*
 * Provides run loop sources of two kinds behind one type: those driven by a caller's context of
 * callbacks, and those tied to a file descriptor. The descriptor number tells them apart, a
 * negative one meaning a context source, and perform picks the callback by it. The public
 * functions resolve the reference to its SourceItem and forward to it or to the loop, which calls
 * back into perform, scheduled and cancelled.
 */
#include <CoreFoundation/CFRunLoop.h>
#include <objc/message.h>

#include "RunLoopObjects.h"

namespace orvo::platform::cf {

namespace {
const CFRuntimeClass kSourceClass = {
    "__CFRunLoopSource", nullptr, destroy<__CFRunLoopSource>, nullptr, nullptr, nullptr};

CFRunLoopSourceRef makeSource()
{
    return _CFRuntimeCreate<__CFRunLoopSource>(CFRunLoopSourceGetTypeID());
}
} // namespace

// The -1 given to the base marks the source as having no descriptor, which sends perform down the
// context path.
SourceItem::SourceItem(CFRunLoopSourceRef owner, CFIndex order, const CFRunLoopSourceContext& context)
    : RunLoopSource(order, -1), m_owner(owner), m_context(adoptContext(&context))
{
}

SourceItem::SourceItem(CFRunLoopSourceRef owner, CFIndex order, int fd,
                       _CFRunLoopFileDescriptorCallBack callout, void* info)
    : RunLoopSource(order, fd), m_owner(owner), m_fdCallout(callout), m_fdInfo(info)
{
}

// As objc_release, inline: the loop releases the descriptor sources it waited for on every pass.
[[gnu::hot]] void SourceItem::release()
{
    // The dealloc message destroys the owner and this item with it, so no member may be touched
    // after it.
    if (objc::dropReference(reinterpret_cast<id>(m_owner)))
        msg<void>(reinterpret_cast<id>(m_owner), OBJC_SELECTOR("dealloc")); // ends this item
}

void SourceItem::perform()
{
    // A descriptor source gets no hold on its info: whoever supplied m_fdInfo must keep it alive
    // for as long as the callout can run.
    if (fd() >= 0) {
        if (m_fdCallout)
            m_fdCallout(m_owner, fd(), m_fdInfo);
        return;
    }
    InfoHold<CFRunLoopSourceContext> hold(m_context);
    if (m_context.perform)
        m_context.perform(m_context.info);
}

void SourceItem::scheduled(RunLoop& loop, ModeId mode)
{
    // The callback belongs to the C interface, so the internal loop and mode id are translated
    // back to a CFRunLoopRef and a mode name.
    if (m_context.schedule)
        m_context.schedule(m_context.info, Loop::ownerOf(loop), modeNameFor(mode));
}

void SourceItem::cancelled(RunLoop& loop, ModeId mode)
{
    if (m_context.cancel)
        m_context.cancel(m_context.info, Loop::ownerOf(loop), modeNameFor(mode));
}

SourceItem& sourceOf(CFRunLoopSourceRef source, const char* function)
{
    return *object<__CFRunLoopSource>(source, CFRunLoopSourceGetTypeID(), function)->item;
}

} // namespace orvo::platform::cf

using namespace orvo::platform::cf;

CFTypeID CFRunLoopSourceGetTypeID()
{
    static const CFTypeID typeID = _CFRuntimeRegisterClass(&kSourceClass);
    return typeID;
}

CFRunLoopSourceRef CFRunLoopSourceCreate(CFAllocatorRef, CFIndex order, CFRunLoopSourceContext* context)
{
    // Only version 0 contexts are accepted; another version yields null before anything is
    // allocated.
    if (!context || context->version != 0)
        return nullptr;
    CFRunLoopSourceRef source = makeSource();
    source->item = std::make_unique<SourceItem>(source, order, *context);
    return source;
}

CFRunLoopSourceRef _CFRunLoopSourceCreateForFileDescriptor(CFAllocatorRef, int fd, CFIndex order,
                                                           _CFRunLoopFileDescriptorCallBack callout,
                                                           void* info)
{
    // A negative descriptor would make perform treat the source as a context source, so it is
    // refused here.
    if (fd < 0)
        return nullptr;
    CFRunLoopSourceRef source = makeSource();
    source->item = std::make_unique<SourceItem>(source, order, fd, callout, info);
    return source;
}

void CFRunLoopSourceSignal(CFRunLoopSourceRef source)
{
    sourceOf(source, __func__).signal();
}

void CFRunLoopSourceInvalidate(CFRunLoopSourceRef source)
{
    sourceOf(source, __func__).invalidate();
}

Boolean CFRunLoopSourceIsValid(CFRunLoopSourceRef source)
{
    return sourceOf(source, __func__).isValid();
}

void CFRunLoopAddSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode)
{
    loopOf(rl, __func__).addSource(sourceOf(source, __func__), modeIdFor(mode, __func__));
}

void CFRunLoopRemoveSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode)
{
    loopOf(rl, __func__).removeSource(sourceOf(source, __func__), modeIdFor(mode, __func__));
}
