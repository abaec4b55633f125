#pragma once
// The system's power messages, for tests: what the system would say, and what it was answered.
#include <cstdint>
#include <vector>

#include <IOKit/IOReturn.h>
#include <IOKit/IOTypes.h>
#include <mach/mach_types.h>

namespace orvo::platform::iokit {

// Queues `messageType` with `argument` for every current power registration; each registration's
// callback hears it when its port's source runs. Any thread. Answers the number of registrations.
int postSystemPowerMessage(natural_t messageType, intptr_t argument);

// An answer a registration gave with IOAllowPowerChange or IOCancelPowerChange.
struct PowerChangeReply {
    bool allowed = false;
    intptr_t notificationID = 0;
};
// The answers so far, oldest first; cleared by clearPowerChangeReplies. Main thread.
const std::vector<PowerChangeReply>& powerChangeReplies();
void clearPowerChangeReplies();

} // namespace orvo::platform::iokit
