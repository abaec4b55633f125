#include <CoreFoundation/CFArray.h>

#include "CFInternal.h"
#include "CFStringInternal.h"

#include <vector>

using namespace orvo::platform::cf;

struct __CFArray : objc_object {
    std::vector<const void*> m_collValues;
    CFArrayCallBacks m_callBacks{};
    bool m_mutable = false;

    const void* retain(const void* value) const
    {
        return m_callBacks.retain ? m_callBacks.retain(nullptr, value) : value;
    }
    void release(const void* value) const
    {
        if (m_callBacks.release)
            m_callBacks.release(nullptr, value);
    }
    bool equal(const void* a, const void* b) const
    {
        return a == b || (m_callBacks.equal && m_callBacks.equal(a, b));
    }

    ~__CFArray()
    {
        for (const void* value : m_collValues)
            release(value);
    }
};

namespace {

const void* typeRetain(CFAllocatorRef, const void* value)
{
    return CFRetain(value);
}

void typeRelease(CFAllocatorRef, const void* value)
{
    CFRelease(value);
}

Boolean arrayEqual(CFTypeRef cf1, CFTypeRef cf2)
{
    auto* a = static_cast<const __CFArray*>(cf1);
    auto* b = static_cast<const __CFArray*>(cf2);
    if (a->m_collValues.size() != b->m_collValues.size())
        return false;
    for (size_t i = 0; i < a->m_collValues.size(); ++i) {
        if (!a->equal(a->m_collValues[i], b->m_collValues[i]))
            return false;
    }
    return true;
}

CFHashCode arrayHash(CFTypeRef cf)
{
    return static_cast<const __CFArray*>(cf)->m_collValues.size();
}

CFStringRef arrayCopyDescription(CFTypeRef cf)
{
    auto* a = static_cast<const __CFArray*>(cf);
    std::vector<UniChar> text;
    appendASCII(text, "(\n");
    for (size_t i = 0; i < a->m_collValues.size(); ++i) {
        appendASCII(text, "    ");
        appendValueDescription(text, a->m_collValues[i], a->m_callBacks.copyDescription);
        appendASCII(text, i + 1 < a->m_collValues.size() ? ",\n" : "\n");
    }
    appendASCII(text, ")");
    return createString(std::move(text), false);
}

const CFRuntimeClass kArrayClass = {"__NSCFArray", "NSArray",  &destroy<__CFArray>,
                                    &arrayEqual,   &arrayHash, &arrayCopyDescription};

__CFArray* arrayObject(CFTypeRef cf, const char* function)
{
    return object<__CFArray>(cf, CFArrayGetTypeID(), function);
}

__CFArray* mutableArray(CFMutableArrayRef theArray, const char* function)
{
    __CFArray* a = arrayObject(theArray, function);
    if (!a->m_mutable)
        fatal(function, "mutating an immutable array");
    return a;
}

__CFArray* createArray(const CFArrayCallBacks* callBacks, bool isMutable)
{
    __CFArray* a = _CFRuntimeCreate<__CFArray>(CFArrayGetTypeID());
    if (!a)
        return nullptr;
    if (callBacks)
        a->m_callBacks = *callBacks;
    a->m_mutable = isMutable;
    return a;
}

__CFArray* copyArray(CFArrayRef theArray, bool isMutable, const char* function)
{
    const __CFArray* source = arrayObject(theArray, function);
    __CFArray* a = createArray(&source->m_callBacks, isMutable);
    if (!a)
        return nullptr;
    a->m_collValues.reserve(source->m_collValues.size());
    for (const void* value : source->m_collValues)
        a->m_collValues.push_back(a->retain(value));
    return a;
}

void checkIndex(CFIndex idx, size_t limit, const char* function)
{
    if (idx < 0 || static_cast<size_t>(idx) >= limit)
        fatal(function, "index out of bounds");
}

} // namespace

const CFArrayCallBacks kCFTypeArrayCallBacks = {0, &typeRetain, &typeRelease, &CFCopyDescription, &CFEqual};

CFTypeID CFArrayGetTypeID()
{
    static const CFTypeID s_typeID = _CFRuntimeRegisterClass(&kArrayClass);
    return s_typeID;
}

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks)
{
    if (numValues < 0 || (numValues > 0 && !values))
        return nullptr;
    __CFArray* a = createArray(callBacks, false);
    if (!a)
        return nullptr;
    a->m_collValues.reserve(static_cast<size_t>(numValues));
    for (CFIndex i = 0; i < numValues; ++i)
        a->m_collValues.push_back(a->retain(values[i]));
    return a;
}

CFArrayRef CFArrayCreateCopy(CFAllocatorRef, CFArrayRef theArray)
{
    if (!arrayObject(theArray, "CFArrayCreateCopy")->m_mutable)
        return static_cast<CFArrayRef>(CFRetain(theArray));
    return copyArray(theArray, false, "CFArrayCreateCopy");
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex, const CFArrayCallBacks* callBacks)
{
    return createArray(callBacks, true);
}

CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef, CFIndex, CFArrayRef theArray)
{
    return copyArray(theArray, true, "CFArrayCreateMutableCopy");
}

CFIndex CFArrayGetCount(CFArrayRef theArray)
{
    return static_cast<CFIndex>(arrayObject(theArray, "CFArrayGetCount")->m_collValues.size());
}

const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx)
{
    const __CFArray* a = arrayObject(theArray, "CFArrayGetValueAtIndex");
    checkIndex(idx, a->m_collValues.size(), "CFArrayGetValueAtIndex");
    return a->m_collValues[static_cast<size_t>(idx)];
}

void CFArrayGetValues(CFArrayRef theArray, CFRange range, const void** values)
{
    const __CFArray* a = arrayObject(theArray, "CFArrayGetValues");
    checkRange(range, static_cast<CFIndex>(a->m_collValues.size()), "CFArrayGetValues");
    for (CFIndex i = 0; i < range.length; ++i)
        values[i] = a->m_collValues[static_cast<size_t>(range.location + i)];
}

Boolean CFArrayContainsValue(CFArrayRef theArray, CFRange range, const void* value)
{
    return CFArrayGetFirstIndexOfValue(theArray, range, value) != kCFNotFound;
}

CFIndex CFArrayGetFirstIndexOfValue(CFArrayRef theArray, CFRange range, const void* value)
{
    const __CFArray* a = arrayObject(theArray, "CFArrayGetFirstIndexOfValue");
    checkRange(range, static_cast<CFIndex>(a->m_collValues.size()), "CFArrayGetFirstIndexOfValue");
    for (CFIndex i = range.location; i < range.location + range.length; ++i) {
        if (a->equal(a->m_collValues[static_cast<size_t>(i)], value))
            return i;
    }
    return kCFNotFound;
}

void CFArrayApplyFunction(CFArrayRef theArray, CFRange range, CFArrayApplierFunction applier, void* context)
{
    const __CFArray* a = arrayObject(theArray, "CFArrayApplyFunction");
    checkRange(range, static_cast<CFIndex>(a->m_collValues.size()), "CFArrayApplyFunction");
    for (CFIndex i = range.location; i < range.location + range.length; ++i)
        applier(a->m_collValues[static_cast<size_t>(i)], context);
}

void CFArrayAppendValue(CFMutableArrayRef theArray, const void* value)
{
    __CFArray* a = mutableArray(theArray, "CFArrayAppendValue");
    a->m_collValues.push_back(a->retain(value));
}

void CFArrayInsertValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void* value)
{
    __CFArray* a = mutableArray(theArray, "CFArrayInsertValueAtIndex");
    checkIndex(idx, a->m_collValues.size() + 1, "CFArrayInsertValueAtIndex");
    a->m_collValues.insert(a->m_collValues.begin() + idx, a->retain(value));
}

void CFArraySetValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void* value)
{
    __CFArray* a = mutableArray(theArray, "CFArraySetValueAtIndex");
    checkIndex(idx, a->m_collValues.size() + 1, "CFArraySetValueAtIndex");
    const void* retained = a->retain(value);
    if (static_cast<size_t>(idx) == a->m_collValues.size()) {
        a->m_collValues.push_back(retained);
        return;
    }
    const void* old = a->m_collValues[static_cast<size_t>(idx)];
    a->m_collValues[static_cast<size_t>(idx)] = retained;
    a->release(old);
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef theArray, CFIndex idx)
{
    __CFArray* a = mutableArray(theArray, "CFArrayRemoveValueAtIndex");
    checkIndex(idx, a->m_collValues.size(), "CFArrayRemoveValueAtIndex");
    const void* old = a->m_collValues[static_cast<size_t>(idx)];
    a->m_collValues.erase(a->m_collValues.begin() + idx);
    a->release(old);
}

void CFArrayRemoveAllValues(CFMutableArrayRef theArray)
{
    __CFArray* a = mutableArray(theArray, "CFArrayRemoveAllValues");
    std::vector<const void*> old;
    old.swap(a->m_collValues);
    for (const void* value : old)
        a->release(value);
}
