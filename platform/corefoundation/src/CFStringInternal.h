#pragma once
// The instance layout of CFString and the helpers that the other CF types use to make and read
// strings without going through the public calls unit by unit.
#include <CoreFoundation/CFString.h>

#include <string>
#include <string_view>
#include <vector>

struct __CFString : objc_object {
    std::vector<UniChar> m_collUnits;
    const char* m_literal = nullptr; // the ASCII text of a CFSTR literal, for CFStringGetCStringPtr
    bool m_mutable = false;
    void* m_noCopyBuffer = nullptr; // the caller's buffer of a NoCopy creation, freed with the string
    CFAllocatorRef m_noCopyDeallocator = nullptr;

    ~__CFString();
};

namespace orvo::platform::cf {

__CFString* stringObject(CFTypeRef cf, const char* function);

CFMutableStringRef createString(std::vector<UniChar> units, bool isMutable);
// NULL when `utf8` is not valid UTF-8.
CFStringRef createStringFromUTF8(std::string_view utf8);
CFStringRef createStringFromASCII(std::string_view ascii);
// False when the string holds a lone surrogate, which UTF-8 cannot carry.
bool utf8Of(CFStringRef string, std::string& out);

void appendASCII(std::vector<UniChar>& out, std::string_view ascii);
// Appends the text of CFCopyDescription(cf), or "(null)".
void appendDescription(std::vector<UniChar>& out, CFTypeRef cf);
// Appends the description of a collection member: `copyDescription(value)` of the collection's
// callbacks, or the value's address when it has none.
void appendValueDescription(std::vector<UniChar>& out, const void* value,
                            CFStringRef (*copyDescription)(const void* value));

} // namespace orvo::platform::cf
