#pragma once
// The COM-style interface conventions of plug-ins: an interface is a pointer to a pointer to a
// table of functions that starts with QueryInterface, AddRef and Release, each taking the
// interface pointer itself first.
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFUUID.h>

using HRESULT = SInt32;
using ULONG = UInt32;
using LPVOID = void*;
using REFIID = CFUUIDBytes;

#define S_OK ((HRESULT)0x00000000)
#define E_NOINTERFACE ((HRESULT)0x80000004)
#define E_POINTER ((HRESULT)0x80000005)
#define SUCCEEDED(result) ((HRESULT)(result) >= 0)
#define FAILED(result) ((HRESULT)(result) < 0)

// The first members of every interface table.
#define IUNKNOWN_C_GUTS                                                                                      \
    void* _reserved;                                                                                         \
    HRESULT (*QueryInterface)(void* thisPointer, REFIID iid, LPVOID* ppv);                                   \
    ULONG (*AddRef)(void* thisPointer);                                                                      \
    ULONG (*Release)(void* thisPointer)

// The interface every plug-in object answers: 00000000-0000-0000-C000-000000000046.
#define IUnknownUUID                                                                                         \
    CFUUIDGetConstantUUIDWithBytes(nullptr, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00,      \
                                   0x00, 0x00, 0x00, 0x00, 0x00, 0x46)
