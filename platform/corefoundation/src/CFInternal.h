#pragma once
// Helpers shared by the Core Foundation value types: checked access to an object's fields,
// fatal errors for misuse that the platform also treats as fatal, and immortal objects.
#include <CoreFoundation/CFRuntime.h>

#include <cstdint>

#include <string>
#include <vector>

namespace orvo::platform::cf {

// Prints "<function>: <message>" to the standard error stream and aborts.
[[noreturn]] void fatal(const char* function, const char* message);

// The object behind `cf` as its C++ type; a NULL reference or one of another type is fatal.
template <class T> T* object(CFTypeRef cf, CFTypeID typeID, const char* function)
{
    if (!cf)
        fatal(function, "NULL object");
    auto* header = static_cast<const objc_object*>(cf);
    if (header->_cfType != typeID)
        fatal(function, "object of another type");
    return static_cast<T*>(const_cast<objc_object*>(header));
}

// Whether `cf` is a live object of the type.
inline bool isOfType(CFTypeRef cf, CFTypeID typeID)
{
    return cf && static_cast<const objc_object*>(cf)->_cfType == typeID;
}

// Fatal unless 0 <= location <= location + length <= count.
void checkRange(CFRange range, CFIndex count, const char* function);

// Makes the object one that retain and release leave alone: for singletons and literals, which
// the platform never frees either.
void makeImmortal(CFTypeRef cf);

// A finalize callback that runs the destructor of T.
template <class T> void destroy(CFTypeRef cf)
{
    static_cast<T*>(const_cast<void*>(cf))->~T();
}

// FNV-1a over bytes, the hash of the value types.
inline CFHashCode hashBytes(const void* data, size_t size, uint64_t hash = 1469598103934665603ULL)
{
    auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ULL;
    return static_cast<CFHashCode>(hash);
}

// The user's language entries from the environment, most wanted first: the ':'-separated list in
// LANGUAGE, then the first of LC_ALL, LC_MESSAGES and LANG that is set, as given ("de_DE.UTF-8").
// Empty entries and the C and POSIX locales are left out.
std::vector<std::string> environmentLanguageEntries();

} // namespace orvo::platform::cf
