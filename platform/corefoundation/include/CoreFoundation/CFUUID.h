#pragma once
// UUIDs as CF objects. A UUID object is unique for its bytes: every request for the same bytes
// answers the same object, which lives until the process ends, so that UUIDs compare with CFEqual
// or by identity.
#include <CoreFoundation/CFBase.h>

struct CFUUIDBytes {
    UInt8 byte0, byte1, byte2, byte3, byte4, byte5, byte6, byte7;
    UInt8 byte8, byte9, byte10, byte11, byte12, byte13, byte14, byte15;
};

using CFUUIDRef = const struct __CFUUID*;

CFTypeID CFUUIDGetTypeID();
// The UUID of the sixteen bytes (in their written order); the caller does not own it and must not
// release it. Thread-safe.
CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef alloc, UInt8 byte0, UInt8 byte1, UInt8 byte2,
                                         UInt8 byte3, UInt8 byte4, UInt8 byte5, UInt8 byte6, UInt8 byte7,
                                         UInt8 byte8, UInt8 byte9, UInt8 byte10, UInt8 byte11, UInt8 byte12,
                                         UInt8 byte13, UInt8 byte14, UInt8 byte15);
// The sixteen bytes of a UUID; all zero for null.
CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid);
