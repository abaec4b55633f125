#include "CFInternal.h"

#include <cstdio>
#include <cstdlib>

namespace orvo::cf {

void fatal(const char* function, const char* message)
{
    std::fprintf(stderr, "%s: %s\n", function, message);
    std::abort();
}

void checkRange(CFRange range, CFIndex count, const char* function)
{
    if (range.location < 0 || range.length < 0 || range.location > count ||
        range.length > count - range.location)
        fatal(function, "range out of bounds");
}

void makeImmortal(CFTypeRef cf)
{
    const_cast<objc_object*>(static_cast<const objc_object*>(cf))
        ->_rc.store(OBJC_RC_IMMORTAL, std::memory_order_relaxed);
}

} // namespace orvo::cf
