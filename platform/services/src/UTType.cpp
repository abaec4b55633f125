// Uniform type identifiers: conformance over a static table of parents.
#include <CoreServices/UTType.h>

#include <utility>
#include <vector>

namespace {

using TypeParent = std::pair<CFStringRef, CFStringRef>;

// Each known type with its parent; public.item is the root.
const std::vector<TypeParent>& typeParents()
{
    static const std::vector<TypeParent> s_table = {
        {CFSTR("public.data"), CFSTR("public.item")},
        {CFSTR("public.text"), CFSTR("public.data")},
        {CFSTR("public.plain-text"), CFSTR("public.text")},
        {kUTTypeUTF8PlainText, CFSTR("public.plain-text")},
        {kUTTypeUTF16PlainText, CFSTR("public.plain-text")},
        {CFSTR("public.utf16-external-plain-text"), CFSTR("public.plain-text")},
        {CFSTR("public.url"), CFSTR("public.data")},
        {kUTTypeFileURL, CFSTR("public.url")},
    };
    return s_table;
}

bool sameType(CFStringRef a, CFStringRef b)
{
    return CFStringCompare(a, b, kCFCompareCaseInsensitive) == kCFCompareEqualTo;
}

} // namespace

Boolean UTTypeConformsTo(CFStringRef inUTI, CFStringRef inConformsToUTI)
{
    if (!inUTI || !inConformsToUTI)
        return false;
    CFStringRef type = inUTI;
    for (;;) {
        if (sameType(type, inConformsToUTI))
            return true;
        CFStringRef parent = nullptr;
        for (const TypeParent& entry : typeParents()) {
            if (sameType(entry.first, type)) {
                parent = entry.second;
                break;
            }
        }
        if (!parent)
            return false;
        type = parent;
    }
}
