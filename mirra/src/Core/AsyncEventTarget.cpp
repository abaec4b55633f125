#include "Mirra/AsyncEventTarget.h"

#include <Mirra/DragDropEventData.h>
#include <Mirra/Event.h>

#include <algorithm>
#include <cstddef>

namespace Orvo::Mirra {

namespace {

// Every event record; a record added to the framework belongs here too.
constexpr size_t kScratchSize = std::max({sizeof(TimerEventData),
                                          sizeof(MouseButtonEventData),
                                          sizeof(MouseWheelEventData),
                                          sizeof(MouseRelativeMoveEventData),
                                          sizeof(KeyEventData),
                                          sizeof(TextEventData),
                                          sizeof(ModifierKeysEventData),
                                          sizeof(MarkedTextEventData),
                                          sizeof(KeyCommandEventData),
                                          sizeof(CommandEventData),
                                          sizeof(CommandUpdateEventData),
                                          sizeof(WillResizeEventData),
                                          sizeof(SizeEventData),
                                          sizeof(SizeChangedEventData),
                                          sizeof(PaintEventData),
                                          sizeof(QueryEventData),
                                          sizeof(ScaleEventData),
                                          sizeof(OpenFileEventData),
                                          sizeof(DragDropRequestEventData),
                                          sizeof(DragDropReceiveEventData),
                                          sizeof(DragDropLeavedEventData)});

// The record of an asynchronous event. Its code may be any event id, whose handler reads the
// record of that id: so it is zero-filled, as large as the largest record and aligned for any.
struct ScratchEventData : EventData {
    alignas(std::max_align_t) unsigned char bytes[kScratchSize] = {};
};

} // namespace

const size_t AsyncEventTargetImpl::kScratchRecordSize = kScratchSize;

std::map<uint32_t, EventTarget*> AsyncEventTargetImpl::s_handles;
std::recursive_mutex AsyncEventTargetImpl::s_handlesMutex;

bool AsyncEventTargetImpl::init(bool skip)
{
    return initPlatform(skip);
}

void AsyncEventTargetImpl::deInit()
{
    deInitPlatform();
}

bool AsyncEventTargetImpl::dispatchEvent(unsigned code, unsigned destination)
{
    std::lock_guard<std::recursive_mutex> lock(s_handlesMutex);
    auto it = s_handles.find(destination);
    if (it == s_handles.end() || !it->second)
        return false;
    ScratchEventData scratch;
    return it->second->sendEvent(code, &scratch);
}

} // namespace Orvo::Mirra
