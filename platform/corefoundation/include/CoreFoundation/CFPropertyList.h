#pragma once
// Property lists in the XML format: strings, numbers, booleans, data, arrays and dictionaries with
// string keys.
//
// The reader takes untrusted input: anything that is not a well-formed XML property list (or
// nests deeper than 256 containers, or holds dates, which are not supported) gives NULL; it never
// reads past the data. Thread-safe.
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFError.h>

using CFPropertyListFormat = CFIndex;
enum : CFPropertyListFormat {
    kCFPropertyListOpenStepFormat = 1,
    kCFPropertyListXMLFormat_v1_0 = 100,
    kCFPropertyListBinaryFormat_v1_0 = 200,
};

using CFPropertyListMutabilityOptions = CFOptionFlags;
enum : CFPropertyListMutabilityOptions {
    kCFPropertyListImmutable = 0,
    kCFPropertyListMutableContainers = 1,
    kCFPropertyListMutableContainersAndLeaves = 2,
};

// Reads an XML property list; `options` chooses which results are mutable. `format` (if not NULL)
// receives kCFPropertyListXMLFormat_v1_0 on success; `error` (if not NULL) is set to NULL.
CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef allocator, CFDataRef data,
                                               CFOptionFlags options, CFPropertyListFormat* format,
                                               CFErrorRef* error);
// Writes `propertyList` as an XML property list (dictionary keys sorted). NULL for another format,
// an object that a property list cannot hold, a dictionary key that is not a string, or nesting
// deeper than 256 containers. `error` (if not NULL) is set to NULL.
CFDataRef CFPropertyListCreateData(CFAllocatorRef allocator, CFPropertyListRef propertyList,
                                   CFPropertyListFormat format, CFOptionFlags options, CFErrorRef* error);
