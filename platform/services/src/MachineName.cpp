#include <CoreServices/MachineName.h>

#include <climits>
#include <unistd.h>

CFStringRef CSCopyMachineName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return nullptr;
    return CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
}
