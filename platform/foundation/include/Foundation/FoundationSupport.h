#pragma once
// For the platform layer only (Foundation and AppKit): Foundation's registration and the owning
// references that built-in classes keep in their C++ state.
//
// Foundation registers its classes, and the methods it adds to NSObject and to the Core Foundation
// classes of its toll-free twins, once per process: from a function-level static that every
// Foundation entry point ensures, and before ordinary static initialisers (OBJC_BUILTIN_INITIALIZER),
// so that bridges may look its classes up by name from their own static initialisers.
#include <objc/runtime.h>

#include <string_view>

struct NSOperatingSystemVersion;

namespace orvo::platform::foundation {

void ensureRegistered();

// The version in a kernel release text such as "6.1.0-18-amd64": up to three numbers separated by
// dots, read up to the first other character; missing parts are 0, and a number too large for
// 32 bits stops at 2^31 - 1.
NSOperatingSystemVersion operatingSystemVersionFromRelease(std::string_view release);

// An owning reference to a runtime object: retains what it is given, releases it when replaced or
// destroyed. For the fields of built-in classes, whose destruct hooks then release them.
template <class T> class Strong {
public:
    Strong() = default;
    Strong(const Strong&) = delete;
    Strong& operator=(const Strong&) = delete;
    ~Strong() { objc_release(m_object); }

    void set(T* object)
    {
        objc_retain(object);
        T* old = m_object;
        m_object = object;
        objc_release(old);
    }
    // Takes over a reference the caller owns (from alloc/init or a Create function).
    void adopt(T* object)
    {
        T* old = m_object;
        m_object = object;
        objc_release(old);
    }
    T* get() const { return m_object; }
    operator T*() const { return m_object; }
    T* operator->() const { return m_object; }

private:
    T* m_object = nullptr;
};

} // namespace orvo::platform::foundation
