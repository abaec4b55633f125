// NSProcessInfo from the kernel: uname for the version, the process's own identifier and name.
#include <Foundation/FoundationSupport.h>
#include <Foundation/NSProcessInfo.h>

#include <objc/builtin.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <sys/utsname.h>
#include <unistd.h>

#include "FoundationRegistration.h"

namespace {

struct NSProcessInfoState {
    orvo::platform::foundation::Strong<NSString> name; // made with the shared object
};

NSProcessInfo* processInfo(Class cls, SEL)
{
    static NSProcessInfo* const s_shared = [cls] {
        auto* shared = static_cast<NSProcessInfo*>(class_createInstance(cls, 0));
        NSString* name = msg<NSString*>(objc_getClass("NSString"), OBJC_SELECTOR("alloc"));
        objc::stateOf<NSProcessInfoState>(shared).name.adopt(
            msg<NSString*>(name, OBJC_SELECTOR("initWithUTF8String:"), program_invocation_short_name));
        return shared;
    }();
    return s_shared;
}

NSOperatingSystemVersion operatingSystemVersion(NSProcessInfo*, SEL)
{
    struct utsname names;
    if (uname(&names) != 0)
        return NSOperatingSystemVersion{0, 0, 0};
    return orvo::platform::foundation::operatingSystemVersionFromRelease(
        std::string_view(names.release, strnlen(names.release, sizeof names.release)));
}

int processIdentifier(NSProcessInfo*, SEL)
{
    return static_cast<int>(getpid());
}

NSString* processName(NSProcessInfo* self, SEL)
{
    return objc::stateOf<NSProcessInfoState>(self).name.get();
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

namespace orvo::platform::foundation {

NSOperatingSystemVersion operatingSystemVersionFromRelease(std::string_view release)
{
    constexpr NSInteger kLargest = INT32_MAX;
    NSInteger parts[3] = {0, 0, 0};
    size_t at = 0;
    for (NSInteger& part : parts) {
        if (at >= release.size() || !isDigit(release[at]))
            break;
        for (; at < release.size() && isDigit(release[at]); ++at)
            part = part > (kLargest - (release[at] - '0')) / 10 ? kLargest : part * 10 + (release[at] - '0');
        if (at + 1 >= release.size() || release[at] != '.')
            break;
        ++at;
    }
    return NSOperatingSystemVersion{parts[0], parts[1], parts[2]};
}

} // namespace orvo::platform::foundation

OBJC_BUILTIN_CLASS(NSProcessInfo, NSObject, NSProcessInfoState)
{
    objc::addClassMethod(cls, sel("processInfo"), &processInfo);
    objc::addMethod(cls, sel("operatingSystemVersion"), &operatingSystemVersion);
    objc::addMethod(cls, sel("processIdentifier"), &processIdentifier);
    objc::addMethod(cls, sel("processName"), &processName);
}
