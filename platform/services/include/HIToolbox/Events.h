#pragma once
// The hardware keyboard type of the current keyboard layout (40, an ANSI keyboard, without one).
#include <CoreServices/MacTypes.h>

UInt8 LMGetKbdType();
