#pragma once
// System power notifications.
//
// IORegisterForSystemPower makes a notification port of its own (returned in *thePortRef; the
// caller adds its run-loop source to a run loop and destroys it) and calls `callback` from that
// source with each system power message (IOMessage.h), the message argument identifying the
// change for IOAllowPowerChange and IOCancelPowerChange. It answers the root power connection, or
// IO_OBJECT_NULL when the registration failed. IODeregisterForSystemPower ends the registration of
// the notifier it returned. Main thread. Nothing here sleeps the machine: the messages come from
// outside (OrvoPlatform/SystemPower.h injects them).
#include <IOKit/IOKitLib.h>
#include <IOKit/IOMessage.h>

using IOServiceInterestCallback = void (*)(void* refcon, io_service_t service, natural_t messageType,
                                           void* messageArgument);

io_connect_t IORegisterForSystemPower(void* refcon, IONotificationPortRef* thePortRef,
                                      IOServiceInterestCallback callback, io_object_t* notifier);
IOReturn IODeregisterForSystemPower(io_object_t* notifier);
// Answer a can-sleep or will-sleep message: allow, or (can-sleep only) veto the change.
IOReturn IOAllowPowerChange(io_connect_t kernelPort, intptr_t notificationID);
IOReturn IOCancelPowerChange(io_connect_t kernelPort, intptr_t notificationID);
