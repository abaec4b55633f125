#include "macOS/UdevRuleScript.h"

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFURL.h>

#include <climits>
#include <unistd.h>

#ifndef ORVO_UDEV_RULE_SCRIPT
#error "ORVO_UDEV_RULE_SCRIPT must be defined by the build (devices/CMakeLists.txt)"
#endif

namespace AudioClient::detail {

std::string udevRuleScriptPath()
{
    CFBundleRef bundle = CFBundleGetMainBundle();
    CFURLRef url =
        bundle ? CFBundleCopyResourceURL(bundle, CFSTR("install-udev-rule"), CFSTR("sh"), nullptr) : nullptr;
    std::string path;
    UInt8 buffer[PATH_MAX];
    if (url && CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer))
        path = reinterpret_cast<const char*>(buffer);
    if (url)
        CFRelease(url);
    if (!path.empty() && ::access(path.c_str(), X_OK) == 0)
        return path;
    return ORVO_UDEV_RULE_SCRIPT;
}

} // namespace AudioClient::detail
