#pragma once
// ScopedCFTypeRef: owns one reference to a Core Foundation object (the create rule) and releases it
// when it goes or is replaced. Not copyable.
#include <CoreFoundation/CFBase.h>

namespace orvo::corefoundation::detail {

template <class T> class ScopedCFTypeRef {
public:
    explicit ScopedCFTypeRef(T ref = nullptr) noexcept : m_ref(ref) {}
    ~ScopedCFTypeRef()
    {
        if (m_ref)
            CFRelease(m_ref);
    }
    ScopedCFTypeRef(const ScopedCFTypeRef&) = delete;
    ScopedCFTypeRef& operator=(const ScopedCFTypeRef&) = delete;

    T get() const noexcept { return m_ref; }
    explicit operator bool() const noexcept { return m_ref != nullptr; }
    // Releases the held object and takes over `ref`.
    void reset(T ref = nullptr)
    {
        if (ref == m_ref)
            return;
        if (m_ref)
            CFRelease(m_ref);
        m_ref = ref;
    }

private:
    T m_ref;
};

} // namespace orvo::corefoundation::detail
