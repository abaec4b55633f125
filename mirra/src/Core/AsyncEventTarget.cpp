#include "Mirra/AsyncEventTarget.h"

namespace Orvo::Mirra {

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
    EventData scratch;
    return it->second->sendEvent(code, &scratch);
}

} // namespace Orvo::Mirra
