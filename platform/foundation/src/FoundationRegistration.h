#pragma once
// The methods Foundation adds to classes that other layers register (NSObject, and the Foundation
// classes of Core Foundation's toll-free types), one step per file, run once by ensureRegistered
// (Foundation/FoundationSupport.h) in this order. Foundation's own classes register themselves
// in their files (OBJC_BUILTIN_CLASS, objc/builtin.h).
namespace orvo::platform::foundation {

void registerStringClasses();
void registerArrayMethods();
void registerTimerMethods();
void registerDelayedPerforming();

} // namespace orvo::platform::foundation
