#include "CFURLPathStyle.h"

#include "CFStringInternal.h"

namespace orvo::cf::pathstyle {

bool toPOSIX(CFStringRef path, CFURLPathStyle style, std::string& posix)
{
    switch (style) {
    case kCFURLPOSIXPathStyle:
        return utf8Of(path, posix);
    default:
        return false;
    }
}

CFStringRef fromPOSIX(const std::string& posix, CFURLPathStyle style)
{
    switch (style) {
    case kCFURLPOSIXPathStyle:
        return createStringFromUTF8(posix);
    default:
        return nullptr;
    }
}

} // namespace orvo::cf::pathstyle
