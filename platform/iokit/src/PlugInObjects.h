#pragma once
// The COM-style objects behind plug-in interface pointers (IOCFPlugIn.h, IOUSBLib.h).
//
// An interface pointer points to an InterfaceRef, whose first member points to the function table,
// as callers expect of `T**`; its second member leads back to the object. Objects count their own
// references and hold on to their service (not to the caller's handle).
#include <CoreFoundation/CFPlugInCOM.h>
#include <CoreFoundation/CFUUID.h>

#include <cstring>

namespace orvo::platform::iokit {

template <class Table> struct InterfaceRef {
    Table* table;
    void* object;
};

// The object behind an interface pointer; T names its table type as T::Table.
template <class T> T* objectOf(void* self)
{
    return static_cast<T*>(static_cast<InterfaceRef<typename T::Table>*>(self)->object);
}

inline bool sameUUID(const CFUUIDBytes& a, const CFUUIDBytes& b)
{
    return std::memcmp(&a, &b, sizeof(CFUUIDBytes)) == 0;
}

inline bool sameUUID(CFUUIDRef a, CFUUIDRef b)
{
    return a && b && sameUUID(CFUUIDGetUUIDBytes(a), CFUUIDGetUUIDBytes(b));
}

// QueryInterface of an object that offers one interface besides IUnknown: answers `self`, with a
// reference added, for either; E_NOINTERFACE (and a null result) for anything else.
inline HRESULT queryOwnInterface(void* self, REFIID iid, CFUUIDRef ownInterface, ULONG (*addRef)(void*),
                                 LPVOID* ppv)
{
    if (!ppv)
        return E_POINTER;
    if (sameUUID(iid, CFUUIDGetUUIDBytes(ownInterface)) || sameUUID(iid, CFUUIDGetUUIDBytes(IUnknownUUID))) {
        addRef(self);
        *ppv = self;
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

} // namespace orvo::platform::iokit
