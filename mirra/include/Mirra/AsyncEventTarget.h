#pragma once
// AsyncEventTargetImpl: delivers a coded event from any thread to a registered event target on the
// main thread. A sender posts a notification named after the dispatcher class
// ("ComOrvoAsyncNotificationDispatcherNotification") to the default NSNotificationCenter, with an
// instance of "ComOrvoAsyncNotification" (initWithCode:andDest:, two unsigned 32-bit values) as
// its object, which it hands over: the receiving side releases it. The dispatcher moves the event
// to the main thread, looks the destination up in the handle table and sends the target the code
// with a zero-filled record as large as the largest event record, since a handler reads the record
// of whatever id the code is.
//
// The framework start runs init, its stop deInit; both on the main thread.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

#include <Mirra/EventTarget.h>

namespace Orvo::Mirra {

class AsyncEventTargetImpl {
public:
    // Starts the dispatcher; with `skip` does nothing. Answers true.
    static bool init(bool skip);
    // Stops it; notifications still on their way are dropped (their objects released).
    static void deInit();

    // Sends `code` to the target registered for `destination`, with the handle table locked;
    // false when none is registered or it did not handle the event. Main thread.
    static bool dispatchEvent(unsigned code, unsigned destination);
    // The size of the zero-filled record an event is sent with: that of the largest event record.
    static const size_t kScratchRecordSize;

    // The destinations by handle. Lock s_handlesMutex to change or read it; it is held while an
    // event is delivered and is recursive, so a target may change the table meanwhile.
    static std::map<uint32_t, EventTarget*> s_handles;
    static std::recursive_mutex s_handlesMutex;

private:
    static bool initPlatform(bool skip);
    static void deInitPlatform();
};

} // namespace Orvo::Mirra
