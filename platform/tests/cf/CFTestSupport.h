#pragma once
// Shared helpers of the Core Foundation value tests: owning references and UTF-8 views of strings.
#include <CoreFoundation/CFString.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace cf_test {

template <class Ref> using Owned = std::unique_ptr<std::remove_pointer_t<Ref>, void (*)(CFTypeRef)>;

// Takes over one reference (the create rule); NULL stays NULL.
template <class Ref> Owned<Ref> own(Ref ref)
{
    return Owned<Ref>(ref, [](CFTypeRef cf) { CFRelease(cf); });
}

inline Owned<CFStringRef> str(const char* utf8)
{
    return own(CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingUTF8));
}

// The UTF-8 text of a string; "<not UTF-8>" when it has no UTF-8 form.
inline std::string utf8(CFStringRef s)
{
    CFIndex length = CFStringGetLength(s);
    std::vector<UInt8> bytes(
        static_cast<size_t>(CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8)));
    CFIndex used = 0;
    if (CFStringGetBytes(s, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, bytes.data(),
                         static_cast<CFIndex>(bytes.size()), &used) != length)
        return "<not UTF-8>";
    return std::string(bytes.begin(), bytes.begin() + used);
}

inline std::vector<UniChar> units(CFStringRef s)
{
    std::vector<UniChar> out(static_cast<size_t>(CFStringGetLength(s)));
    CFStringGetCharacters(s, CFRangeMake(0, CFStringGetLength(s)), out.data());
    return out;
}

} // namespace cf_test
