// The drag over the application's windows: targets, effects, observers and the format registry.
#include <Mirra/ClipBoardFormat.h>
#include <Mirra/DragDropManager.h>
#include <Mirra/EventTarget.h>
#include <Mirra/ExchangeData.h>
#include <Mirra/WindowBase.h>

#include <Vosk/Application.h>

#include <map>
#include <string>
#include <vector>

#include "Cocoa/ViewDragDrop.h"

namespace Orvo::Mirra {

// Set by an accepted drag request and given up by the drop or the leave. Not owned: forgetTarget
// clears it when the target is destroyed.
EventTarget* DragDropManager::s_pCurrentDragTarget = nullptr;
// Belongs to s_pCurrentDragTarget; with 0 a drop sends that target no kEventDrop, only the leave.
int DragDropManager::s_eCurrentDropEffect = 0;
// Never destroyed: targets destroyed late at exit still forget themselves here.
boost::container::flat_set<EventTarget*>& DragDropManager::s_observerReceivers =
    *new boost::container::flat_set<EventTarget*>();
EventTarget* DragDropManager::s_pResultReceiver = nullptr;
bool DragDropManager::s_bIsDragInProgress = false;
const WindowBase* DragDropManager::s_pDragSourceWindow = nullptr;

namespace {

constexpr int kEffectTopBit = static_cast<int>(0x80000000u);

// Whether the drag carries internal data that started in another window than `window`.
bool isInternalDragFromOtherWindow(const DragDropRequestEventData& request, const WindowBase* window)
{
    if (!request.data)
        return false;
    InternalClipBoardFormat internal;
    if (!request.data->getFormat(internal) || !internal.getSourceWindow())
        return false;
    const WindowBase* source = internal.getSourceWindow();
    // A source other than the registered drag source is compared by pointer alone; only the
    // registered one goes through isSameCocoaWindow.
    if (source != DragDropManager::s_pDragSourceWindow)
        return source != window;
    return !COCOA::isSameCocoaWindow(source, window);
}

} // namespace

void DragDropManager::notifyObservers(unsigned id, EventData* data)
{
    // Handlers may change the set, which would invalidate its iterators, so the loop walks a copy.
    // The count check then skips an observer that an earlier handler removed, for instance by
    // destroying it.
    const std::vector<EventTarget*> observers(s_observerReceivers.begin(), s_observerReceivers.end());
    for (EventTarget* observer : observers) {
        if (s_observerReceivers.count(observer))
            observer->sendObserverEvent(id, data);
    }
}

bool DragDropManager::handleDragRequestEvent(const WindowBase* window, DragDropRequestEventData& request,
                                             EventTarget* target)
{
    EventTarget* previous = s_pCurrentDragTarget;
    // Cleared before the target is asked, so a refusal, or an internal drag from another window,
    // leaves no target and effect 0.
    s_pCurrentDragTarget = nullptr;
    s_eCurrentDropEffect = 0;

    bool answer = false;
    if (!isInternalDragFromOtherWindow(request, window)) {
        const bool accepted = target && target->sendEvent(kEventDragOver, &request);
        notifyObservers(kEventDragOver, &request);
        if (accepted) {
            if (request.acceptingTarget) {
                s_pCurrentDragTarget = request.acceptingTarget;
                // The top bit is masked off: 0x80000001 is stored as 1, and 0x80000000 as 0, which
                // later skips the drop event.
                s_eCurrentDropEffect = request.effect & 0x7FFFFFFF;
            } else if (request.effect == kEffectTopBit && !request.candidateTargets.empty()) {
                // Accepted with the bare top bit and no target named: the first candidate is
                // remembered, with effect 0, so that it still gets the leave.
                s_pCurrentDragTarget = request.candidateTargets.front();
                s_eCurrentDropEffect = 0;
            }
            answer = true;
        }
    }
    // Staying over the same target sends no leave; changing or losing it does.
    if (previous && previous != s_pCurrentDragTarget) {
        DragDropLeavedEventData leave;
        previous->sendEvent(kEventDragLeft, &leave);
    }
    // Added after the notification above, so a candidate first seen in this request observes from
    // the next event on.
    for (EventTarget* candidate : request.candidateTargets)
        s_observerReceivers.insert(candidate);
    return answer;
}

bool DragDropManager::handleDragReceiveEvent(DragDropReceiveEventData& record)
{
    // Taken out of the static first: a handler that looks at the current target during the drop
    // finds none.
    EventTarget* target = s_pCurrentDragTarget;
    s_pCurrentDragTarget = nullptr;
    bool answer = false;
    if (target) {
        record.effect = s_eCurrentDropEffect;
        if (record.effect != 0) {
            answer = target->sendEvent(kEventDrop, &record);
            notifyObservers(kEventDrop, &record);
        }
        // The leave follows the drop, and is sent as well when effect 0 skipped it, so a target
        // can end its drag state there in both cases.
        DragDropLeavedEventData leave;
        target->sendEvent(kEventDragLeft, &leave);
        notifyObservers(kEventDragLeft, &leave);
    }
    s_eCurrentDropEffect = 0;
    s_observerReceivers.clear();
    return answer;
}

bool DragDropManager::handleDragLeavedEvent(DragDropLeavedEventData& record)
{
    EventTarget* target = s_pCurrentDragTarget;
    s_pCurrentDragTarget = nullptr;
    s_eCurrentDropEffect = 0;
    const bool answer = target && target->sendEvent(kEventDragLeft, &record);
    // Observers are told even when there is no current target, unlike in handleDragReceiveEvent.
    notifyObservers(kEventDragLeft, &record);
    s_observerReceivers.clear();
    return answer;
}

bool DragDropManager::handleDragFinishedEvent(DragDropSupport::DropResult result)
{
    bool answer = false;
    if (EventTarget* receiver = s_pResultReceiver) {
        DragFinishedEventData finished;
        finished.result = result;
        answer = receiver->sendEvent(kEventDragFinished, &finished);
        notifyObservers(kEventDragFinished, &finished);
    }
    // One result per receiver: a second finish without a new receiver sends nothing and returns
    // false.
    s_pResultReceiver = nullptr;
    s_observerReceivers.clear();
    return answer;
}

unsigned DragDropManager::registerFormat(const char* name)
{
    static std::map<std::string, unsigned> s_Identifiers;
    static unsigned s_Counter = 0;
    // A null name shares the id of the empty name.
    const std::string key(name ? name : "");
    auto found = s_Identifiers.find(key);
    if (found != s_Identifiers.end())
        return found->second;
    // Numbering starts at the first registration, from the application signature: with a signature
    // of 1000 the first two names get 1001 and 1002.
    if (s_Identifiers.empty())
        s_Counter = Vosk::Application::s_appSignature;
    return s_Identifiers[key] = ++s_Counter;
}

void DragDropManager::forgetTarget(const EventTarget* target)
{
    if (!target)
        return;
    if (s_pCurrentDragTarget == target) {
        s_pCurrentDragTarget = nullptr;
        s_eCurrentDropEffect = 0;
    }
    if (s_pResultReceiver == target)
        s_pResultReceiver = nullptr;
    // Converted to EventTarget before comparing, because the base part may lie at another address
    // than the window itself.
    if (s_pDragSourceWindow && static_cast<const EventTarget*>(s_pDragSourceWindow) == target)
        s_pDragSourceWindow = nullptr;
    s_observerReceivers.erase(const_cast<EventTarget*>(target));
}

} // namespace Orvo::Mirra
