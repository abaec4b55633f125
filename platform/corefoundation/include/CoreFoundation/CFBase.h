#pragma once
// Core Foundation's base: type references, retain and release, type ids, ranges.
// Every CF object is an object of our runtime (objc/objc.h): CFRetain and CFRelease are the
// runtime's retain and release, and CFGetTypeID reads the header's type id.
#include <cstddef>
#include <cstdint>

#include <objc/objc.h>

using Boolean = unsigned char;
using UInt8 = uint8_t;
using SInt8 = int8_t;
using UInt16 = uint16_t;
using SInt16 = int16_t;
using UInt32 = uint32_t;
using SInt32 = int32_t;
using UInt64 = uint64_t;
using SInt64 = int64_t;
using Float32 = float;
using Float64 = double;
using UniChar = uint16_t;
using UTF32Char = uint32_t;
using OSStatus = int32_t;
using OSErr = int16_t;

using CFIndex = long;
using CFTypeID = unsigned long;
using CFOptionFlags = unsigned long;
using CFHashCode = unsigned long;
using CFTimeInterval = double;
using CFAbsoluteTime = CFTimeInterval;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

using CFTypeRef = const void*;

// Opaque references; each struct is an object of the runtime whose header is objc_object.
using CFStringRef = const struct __CFString*;
using CFMutableStringRef = struct __CFString*;
using CFAllocatorRef = const struct __CFAllocator*;
using CFPropertyListRef = CFTypeRef;

struct CFRange {
    CFIndex location;
    CFIndex length;
};
inline CFRange CFRangeMake(CFIndex location, CFIndex length)
{
    return CFRange{location, length};
}

enum : CFIndex { kCFNotFound = -1 };

using CFComparisonResult = CFIndex;
enum : CFIndex { kCFCompareLessThan = -1, kCFCompareEqualTo = 0, kCFCompareGreaterThan = 1 };

// Allocators exist for the signatures; every allocation uses the heap.
extern const CFAllocatorRef kCFAllocatorDefault;
extern const CFAllocatorRef kCFAllocatorSystemDefault;
extern const CFAllocatorRef kCFAllocatorMalloc;
extern const CFAllocatorRef kCFAllocatorNull; // "do not free" for the NoCopy creators

CFTypeRef CFRetain(CFTypeRef cf);
void CFRelease(CFTypeRef cf);
CFIndex CFGetRetainCount(CFTypeRef cf);
CFTypeID CFGetTypeID(CFTypeRef cf);
Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2);
CFHashCode CFHash(CFTypeRef cf);
CFStringRef CFCopyDescription(CFTypeRef cf);
CFTypeRef CFAutorelease(CFTypeRef cf);

// Memory of the caller's own, as on the platform.
void* CFAllocatorAllocate(CFAllocatorRef allocator, CFIndex size, CFOptionFlags hint);
void CFAllocatorDeallocate(CFAllocatorRef allocator, void* ptr);
