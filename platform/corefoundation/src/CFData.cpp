/*
 * Implements byte buffers as runtime objects that own their bytes in a std::vector. New objects
 * come from createData, which copies the caller's bytes and fixes whether the object may change.
 * Readers reach the vector through dataObject, while functions that modify it or hand out a
 * writable pointer go through mutableData, which aborts on an immutable object. Byte pointers lead
 * straight into the vector, so they last only until the data is resized, appended to or destroyed.
 */
#include <CoreFoundation/CFData.h>

#include "CFInternal.h"
#include "CFStringInternal.h"

#include <cstring>
#include <vector>

using namespace orvo::platform::cf;

struct __CFData : objc_object {
    std::vector<UInt8> m_collBytes;
    bool m_mutable = false;
    void* m_noCopyBuffer = nullptr; // the caller's buffer of a NoCopy creation, freed with the data
    CFAllocatorRef m_noCopyDeallocator = nullptr;

    // m_noCopyBuffer stays null unless the creator gave the buffer away, so ordinary data frees
    // nothing extra here.
    ~__CFData()
    {
        if (m_noCopyBuffer)
            CFAllocatorDeallocate(m_noCopyDeallocator, m_noCopyBuffer);
    }
};

namespace {

// Compares length and content only; mutable and immutable data with the same bytes are equal, and
// dataHash likewise ignores the flag.
Boolean dataEqual(CFTypeRef cf1, CFTypeRef cf2)
{
    return static_cast<const __CFData*>(cf1)->m_collBytes == static_cast<const __CFData*>(cf2)->m_collBytes;
}

CFHashCode dataHash(CFTypeRef cf)
{
    const auto& bytes = static_cast<const __CFData*>(cf)->m_collBytes;
    return hashBytes(bytes.data(), bytes.size());
}

// "<01020304 05>": hexadecimal bytes in groups of four.
CFStringRef dataCopyDescription(CFTypeRef cf)
{
    static const char kDigits[] = "0123456789abcdef";
    const auto& bytes = static_cast<const __CFData*>(cf)->m_collBytes;
    std::string text = "<";
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Five bytes 01 to 05 get their one space before index 4; testing i first avoids a space
        // after the opening bracket.
        if (i && i % 4 == 0)
            text += ' ';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    text += '>';
    return createStringFromASCII(text);
}

const CFRuntimeClass kDataClass = {"__NSCFData", "NSData",  &destroy<__CFData>,
                                   &dataEqual,   &dataHash, &dataCopyDescription};

__CFData* dataObject(CFTypeRef cf, const char* function)
{
    return object<__CFData>(cf, CFDataGetTypeID(), function);
}

__CFData* mutableData(CFMutableDataRef theData, const char* function)
{
    __CFData* d = dataObject(theData, function);
    if (!d->m_mutable)
        fatal(function, "mutating immutable data");
    return d;
}

// Null bytes are accepted only with length 0; a negative length, or a null pointer with a positive
// one, gives null.
__CFData* createData(const UInt8* bytes, CFIndex length, bool isMutable)
{
    if (length < 0 || (length > 0 && !bytes))
        return nullptr;
    __CFData* d = _CFRuntimeCreate<__CFData>(CFDataGetTypeID());
    if (!d)
        return nullptr;
    d->m_collBytes.assign(bytes, bytes + length);
    d->m_mutable = isMutable;
    return d;
}

} // namespace

CFTypeID CFDataGetTypeID()
{
    static const CFTypeID s_typeID = _CFRuntimeRegisterClass(&kDataClass);
    return s_typeID;
}

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length)
{
    return createData(bytes, length, false);
}

// The bytes are copied despite the name, so later writes to the caller's buffer don't show in the
// data. The buffer is kept only to be deallocated with the object.
CFDataRef CFDataCreateWithBytesNoCopy(CFAllocatorRef, const UInt8* bytes, CFIndex length,
                                      CFAllocatorRef bytesDeallocator)
{
    __CFData* d = createData(bytes, length, false);
    // If creation failed, the buffer still belongs to the caller. A non-null buffer of length 0 is
    // taken over too.
    if (d && bytes && bytesDeallocator != kCFAllocatorNull) {
        d->m_noCopyBuffer = const_cast<UInt8*>(bytes);
        d->m_noCopyDeallocator = bytesDeallocator;
    }
    return d;
}

CFDataRef CFDataCreateCopy(CFAllocatorRef, CFDataRef theData)
{
    const __CFData* source = dataObject(theData, "CFDataCreateCopy");
    // Immutable data can be shared, so the "copy" is the same object with one more reference.
    if (!source->m_mutable)
        return static_cast<CFDataRef>(CFRetain(theData));
    return createData(source->m_collBytes.data(), static_cast<CFIndex>(source->m_collBytes.size()), false);
}

// The capacity argument is ignored: the data starts empty and can grow without a limit set here.
CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex)
{
    return createData(nullptr, 0, true);
}

CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef, CFIndex, CFDataRef theData)
{
    const __CFData* source = dataObject(theData, "CFDataCreateMutableCopy");
    return createData(source->m_collBytes.data(), static_cast<CFIndex>(source->m_collBytes.size()), true);
}

CFIndex CFDataGetLength(CFDataRef theData)
{
    return static_cast<CFIndex>(dataObject(theData, "CFDataGetLength")->m_collBytes.size());
}

const UInt8* CFDataGetBytePtr(CFDataRef theData)
{
    const auto& bytes = dataObject(theData, "CFDataGetBytePtr")->m_collBytes;
    return bytes.empty() ? nullptr : bytes.data();
}

UInt8* CFDataGetMutableBytePtr(CFMutableDataRef theData)
{
    auto& bytes = mutableData(theData, "CFDataGetMutableBytePtr")->m_collBytes;
    return bytes.empty() ? nullptr : bytes.data();
}

void CFDataGetBytes(CFDataRef theData, CFRange range, UInt8* buffer)
{
    const auto& bytes = dataObject(theData, "CFDataGetBytes")->m_collBytes;
    checkRange(range, static_cast<CFIndex>(bytes.size()), "CFDataGetBytes");
    // Skipping an empty range also keeps memcpy away from the null pointer an empty vector may
    // return.
    if (range.length > 0)
        std::memcpy(buffer, bytes.data() + range.location, static_cast<size_t>(range.length));
}

void CFDataSetLength(CFMutableDataRef theData, CFIndex length)
{
    __CFData* d = mutableData(theData, "CFDataSetLength");
    if (length < 0)
        fatal("CFDataSetLength", "negative length");
    // Growing from 2 to 5 adds three zero bytes; shrinking drops the tail.
    d->m_collBytes.resize(static_cast<size_t>(length), 0);
}

void CFDataAppendBytes(CFMutableDataRef theData, const UInt8* bytes, CFIndex length)
{
    __CFData* d = mutableData(theData, "CFDataAppendBytes");
    if (length <= 0 || !bytes)
        return;
    std::vector<UInt8> copy(bytes, bytes + length); // may point into the data itself
    d->m_collBytes.insert(d->m_collBytes.end(), copy.begin(), copy.end());
}
