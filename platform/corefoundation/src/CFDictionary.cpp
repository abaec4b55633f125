/*
 * Implements dictionaries as runtime objects around an unordered_map whose hashing, equality and
 * ownership are decided by the callback tables given at creation. createDictionary copies those
 * tables before the first entry goes in, and the map's functors read the key table through a
 * pointer to the object's own copy. The add, set and replace functions share put, which pairs each
 * stored pointer with a retain; removal and destruction pair it with a release. Functions that
 * modify go through mutableDictionary, which aborts on an immutable object. Iteration follows the
 * map's unspecified order.
 */
#include <CoreFoundation/CFDictionary.h>

#include "CFInternal.h"
#include "CFStringInternal.h"

#include <functional>
#include <unordered_map>
#include <vector>

using namespace orvo::platform::cf;

namespace {

// Without a hash callback the pointer itself is hashed. Keys that the equal callback treats as
// equal must hash alike, or look-ups miss them.
struct KeyHash {
    const CFDictionaryKeyCallBacks* callBacks;
    size_t operator()(const void* key) const
    {
        return callBacks->hash ? callBacks->hash(key) : std::hash<const void*>()(key);
    }
};

struct KeyEqual {
    const CFDictionaryKeyCallBacks* callBacks;
    bool operator()(const void* a, const void* b) const
    {
        // Identity is tested first, so a key matches itself without a callback call, and tables
        // without an equal callback compare by address only.
        return a == b || (callBacks->equal && callBacks->equal(a, b));
    }
};

} // namespace

struct __CFDictionary : objc_object {
    CFDictionaryKeyCallBacks m_keyCallBacks{};
    CFDictionaryValueCallBacks m_valueCallBacks{};
    // Both functors hold the address of this object's m_keyCallBacks, so the object must not be
    // moved or copied bytewise, and the table may be replaced only while the map is empty.
    std::unordered_map<const void*, const void*, KeyHash, KeyEqual> m_collEntries{0, KeyHash{&m_keyCallBacks},
                                                                                  KeyEqual{&m_keyCallBacks}};
    bool m_mutable = false;

    // What the callback returns is what gets stored, and it may differ from the pointer passed in.
    // With no callback the pointer is stored as it is and the caller must keep it valid.
    const void* retainKey(const void* key) const
    {
        return m_keyCallBacks.retain ? m_keyCallBacks.retain(nullptr, key) : key;
    }
    void releaseKey(const void* key) const
    {
        if (m_keyCallBacks.release)
            m_keyCallBacks.release(nullptr, key);
    }
    const void* retainValue(const void* value) const
    {
        return m_valueCallBacks.retain ? m_valueCallBacks.retain(nullptr, value) : value;
    }
    void releaseValue(const void* value) const
    {
        if (m_valueCallBacks.release)
            m_valueCallBacks.release(nullptr, value);
    }

    // Adds an absent key, or replaces the value of a present one; the present key stays.
    void put(const void* key, const void* value, bool add, bool replace)
    {
        auto it = m_collEntries.find(key);
        if (it == m_collEntries.end()) {
            // No retain callback has run yet, so a replace of an absent key leaves no reference
            // behind.
            if (add)
                m_collEntries.emplace(retainKey(key), retainValue(value));
            return;
        }
        if (!replace)
            return;
        // The new value is retained and stored before the old one is released. Setting a key to
        // the value it already has would otherwise risk destroying that value in between.
        const void* old = it->second;
        it->second = retainValue(value);
        releaseValue(old);
    }

    // Only releases; it doesn't empty the map. The caller must discard the entries afterwards or
    // they would be released twice.
    void releaseAll(std::unordered_map<const void*, const void*, KeyHash, KeyEqual>& entries) const
    {
        for (const auto& [key, value] : entries) {
            releaseKey(key);
            releaseValue(value);
        }
    }

    ~__CFDictionary() { releaseAll(m_collEntries); }
};

namespace {

// Adapts CFRetain to the callback signature, which has an allocator parameter that isn't needed
// here.
const void* typeRetain(CFAllocatorRef, const void* value)
{
    return CFRetain(value);
}

void typeRelease(CFAllocatorRef, const void* value)
{
    CFRelease(value);
}

// Equal sizes plus a match in cf2 for each key of cf1 are enough, so no second pass is made. Keys
// are looked up with cf2's callbacks and values compared with cf1's.
Boolean dictionaryEqual(CFTypeRef cf1, CFTypeRef cf2)
{
    auto* a = static_cast<const __CFDictionary*>(cf1);
    auto* b = static_cast<const __CFDictionary*>(cf2);
    if (a->m_collEntries.size() != b->m_collEntries.size())
        return false;
    for (const auto& [key, value] : a->m_collEntries) {
        auto it = b->m_collEntries.find(key);
        if (it == b->m_collEntries.end())
            return false;
        // Without an equal callback, values match only if they are the same pointer.
        if (value != it->second &&
            !(a->m_valueCallBacks.equal && a->m_valueCallBacks.equal(value, it->second)))
            return false;
    }
    return true;
}

// Equal dictionaries have equal counts, which meets the rule that equal objects hash alike.
// Dictionaries of the same size all collide.
CFHashCode dictionaryHash(CFTypeRef cf)
{
    return static_cast<const __CFDictionary*>(cf)->m_collEntries.size();
}

CFStringRef dictionaryCopyDescription(CFTypeRef cf)
{
    auto* d = static_cast<const __CFDictionary*>(cf);
    std::vector<UniChar> text;
    appendASCII(text, "{\n");
    // Lines come out in map order, so two equal dictionaries may be described differently.
    for (const auto& [key, value] : d->m_collEntries) {
        appendASCII(text, "    ");
        appendValueDescription(text, key, d->m_keyCallBacks.copyDescription);
        appendASCII(text, " = ");
        appendValueDescription(text, value, d->m_valueCallBacks.copyDescription);
        appendASCII(text, ";\n");
    }
    appendASCII(text, "}");
    return createString(std::move(text), false);
}

const CFRuntimeClass kDictionaryClass = {"__NSCFDictionary", "NSDictionary",  &destroy<__CFDictionary>,
                                         &dictionaryEqual,   &dictionaryHash, &dictionaryCopyDescription};

__CFDictionary* dictionaryObject(CFTypeRef cf, const char* function)
{
    return object<__CFDictionary>(cf, CFDictionaryGetTypeID(), function);
}

__CFDictionary* mutableDictionary(CFMutableDictionaryRef theDict, const char* function)
{
    __CFDictionary* d = dictionaryObject(theDict, function);
    if (!d->m_mutable)
        fatal(function, "mutating an immutable dictionary");
    return d;
}

// A null callback table leaves the zeroed one in place: keys and values are then plain pointers,
// neither retained nor released, and compared by address.
__CFDictionary* createDictionary(const CFDictionaryKeyCallBacks* keyCallBacks,
                                 const CFDictionaryValueCallBacks* valueCallBacks, bool isMutable)
{
    __CFDictionary* d = _CFRuntimeCreate<__CFDictionary>(CFDictionaryGetTypeID());
    if (!d)
        return nullptr;
    if (keyCallBacks)
        d->m_keyCallBacks = *keyCallBacks;
    if (valueCallBacks)
        d->m_valueCallBacks = *valueCallBacks;
    d->m_mutable = isMutable;
    return d;
}

// The copy takes over the source's callbacks and retains each key and value itself, so either
// dictionary can be changed or destroyed without affecting the other's entries.
__CFDictionary* copyDictionary(CFDictionaryRef theDict, bool isMutable, const char* function)
{
    const __CFDictionary* source = dictionaryObject(theDict, function);
    __CFDictionary* d = createDictionary(&source->m_keyCallBacks, &source->m_valueCallBacks, isMutable);
    if (!d)
        return nullptr;
    // Reserving for the known size avoids rehashing, and with it further hash callback calls,
    // during the fill.
    d->m_collEntries.reserve(source->m_collEntries.size());
    for (const auto& [key, value] : source->m_collEntries)
        d->m_collEntries.emplace(d->retainKey(key), d->retainValue(value));
    return d;
}

} // namespace

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {
    0, &typeRetain, &typeRelease, &CFCopyDescription, &CFEqual, &CFHash};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, &typeRetain, &typeRelease,
                                                                    &CFCopyDescription, &CFEqual};

CFTypeID CFDictionaryGetTypeID()
{
    // The function-local static registers the class once, on first use, even if several threads
    // arrive together.
    static const CFTypeID s_typeID = _CFRuntimeRegisterClass(&kDictionaryClass);
    return s_typeID;
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values, CFIndex numValues,
                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks)
{
    if (numValues < 0 || (numValues > 0 && (!keys || !values)))
        return nullptr;
    __CFDictionary* d = createDictionary(keyCallBacks, valueCallBacks, false);
    if (!d)
        return nullptr;
    // A repeated key keeps its first key pointer and takes the last value: keys A, A with values
    // 1, 2 give one entry, A = 2.
    for (CFIndex i = 0; i < numValues; ++i)
        d->put(keys[i], values[i], true, true);
    return d;
}

CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef, CFDictionaryRef theDict)
{
    // An immutable source is only retained, so the result may be the very object passed in; a
    // mutable one needs a real copy, as it can still change.
    if (!dictionaryObject(theDict, "CFDictionaryCreateCopy")->m_mutable)
        return static_cast<CFDictionaryRef>(CFRetain(theDict));
    return copyDictionary(theDict, false, "CFDictionaryCreateCopy");
}

// The capacity argument is ignored; the map grows as needed.
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks)
{
    return createDictionary(keyCallBacks, valueCallBacks, true);
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef, CFIndex, CFDictionaryRef theDict)
{
    return copyDictionary(theDict, true, "CFDictionaryCreateMutableCopy");
}

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict)
{
    return static_cast<CFIndex>(dictionaryObject(theDict, "CFDictionaryGetCount")->m_collEntries.size());
}

Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void* key)
{
    const __CFDictionary* d = dictionaryObject(theDict, "CFDictionaryContainsKey");
    return d->m_collEntries.find(key) != d->m_collEntries.end();
}

// Null means either an absent key or a stored null value; CFDictionaryGetValueIfPresent tells them
// apart. The value isn't retained for the caller.
const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key)
{
    const void* value = nullptr;
    CFDictionaryGetValueIfPresent(theDict, key, &value);
    return value;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef theDict, const void* key, const void** value)
{
    const __CFDictionary* d = dictionaryObject(theDict, "CFDictionaryGetValueIfPresent");
    auto it = d->m_collEntries.find(key);
    if (it == d->m_collEntries.end())
        return false;
    // The output may be null for a pure presence test, and it is left untouched when the key is
    // absent.
    if (value)
        *value = it->second;
    return true;
}

// Either array may be null; one that is given needs room for CFDictionaryGetCount entries. Both
// are filled in the same pass, so keys[i] belongs to values[i].
void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void** keys, const void** values)
{
    const __CFDictionary* d = dictionaryObject(theDict, "CFDictionaryGetKeysAndValues");
    size_t i = 0;
    for (const auto& [key, value] : d->m_collEntries) {
        if (keys)
            keys[i] = key;
        if (values)
            values[i] = value;
        ++i;
    }
}

void CFDictionaryApplyFunction(CFDictionaryRef theDict, CFDictionaryApplierFunction applier, void* context)
{
    const __CFDictionary* d = dictionaryObject(theDict, "CFDictionaryApplyFunction");
    // The applier must not add or remove entries of this dictionary, as that can invalidate the
    // running iteration.
    for (const auto& [key, value] : d->m_collEntries)
        applier(key, value, context);
}

// A present key keeps its old value, and the new one is not retained.
void CFDictionaryAddValue(CFMutableDictionaryRef theDict, const void* key, const void* value)
{
    mutableDictionary(theDict, "CFDictionaryAddValue")->put(key, value, true, false);
}

void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void* key, const void* value)
{
    mutableDictionary(theDict, "CFDictionarySetValue")->put(key, value, true, true);
}

void CFDictionaryReplaceValue(CFMutableDictionaryRef theDict, const void* key, const void* value)
{
    mutableDictionary(theDict, "CFDictionaryReplaceValue")->put(key, value, false, true);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void* key)
{
    __CFDictionary* d = mutableDictionary(theDict, "CFDictionaryRemoveValue");
    auto it = d->m_collEntries.find(key);
    if (it == d->m_collEntries.end())
        return;
    // Both pointers are saved because erase invalidates the iterator. Releasing after the erase
    // means the map never holds a key or value that may already be destroyed.
    const void* oldKey = it->first;
    const void* oldValue = it->second;
    d->m_collEntries.erase(it);
    d->releaseKey(oldKey);
    d->releaseValue(oldValue);
}

void CFDictionaryRemoveAllValues(CFMutableDictionaryRef theDict)
{
    __CFDictionary* d = mutableDictionary(theDict, "CFDictionaryRemoveAllValues");
    // The temporary map gets functors pointing at the same callback table, since swap exchanges
    // the functors along with the entries.
    std::unordered_map<const void*, const void*, KeyHash, KeyEqual> old(0, KeyHash{&d->m_keyCallBacks},
                                                                        KeyEqual{&d->m_keyCallBacks});
    old.swap(d->m_collEntries);
    // The dictionary is already empty here, so a release callback that reaches back into it finds
    // no half-released entries.
    d->releaseAll(old);
}
