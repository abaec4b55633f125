#pragma once
// The registration steps of Foundation, one per file, run once by ensureRegistered
// (Foundation/FoundationSupport.h) in this order. A step may look up the classes of the steps
// before it by name, but must not call a wrapper's objcClass(), which ensures the registration.
namespace orvo::foundation {

void registerStringClasses();
void registerArrayMethods();
void registerDateClass();
void registerNotificationClass();
void registerRunLoopClass();
void registerTimerMethods();
void registerThreadClass();
void registerDelayedPerforming();
void registerProcessInfoClass();

} // namespace orvo::foundation
