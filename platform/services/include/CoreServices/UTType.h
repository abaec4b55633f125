#pragma once
// Uniform type identifiers over a static table of the types the libraries meet: the text and URL
// types and their parents. Identifiers compare without regard to ASCII case; an identifier the
// table does not know conforms only to itself. Thread-safe.
#include <CoreFoundation/CFString.h>

#define kUTTypeUTF8PlainText CFSTR("public.utf8-plain-text")
#define kUTTypeUTF16PlainText CFSTR("public.utf16-plain-text")
#define kUTTypeFileURL CFSTR("public.file-url")

// Whether `inUTI` is `inConformsToUTI` or one of its descendants; false for null arguments.
Boolean UTTypeConformsTo(CFStringRef inUTI, CFStringRef inConformsToUTI);