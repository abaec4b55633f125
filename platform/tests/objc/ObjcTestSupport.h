#pragma once
// What the runtime's tests share: fresh class names and classes made at run time.
#include <objc/runtime.h>

#include <string>

namespace objc_test {

// Class names stay taken for the whole process; a counter keeps repeated runs apart.
inline std::string freshName(const char* base)
{
    static int s_counter = 0;
    return std::string(base) + std::to_string(++s_counter);
}

inline Class nsObject()
{
    return objc_getClass("NSObject");
}

// A registered class of a fresh name below `superclass`.
inline Class makeClass(const char* base, Class superclass = nsObject())
{
    Class cls = objc_allocateClassPair(superclass, freshName(base).c_str(), 0);
    objc_registerClassPair(cls);
    return cls;
}

} // namespace objc_test
