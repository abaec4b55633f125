#pragma once
// USB definitions of IOKit: control requests, registry keys of USB devices and the USB family's
// result codes.
#include <CoreFoundation/CFBase.h>
#include <IOKit/IOReturn.h>

// Class names of USB device services and of the services of their interfaces.
#define kIOUSBDeviceClassName "IOUSBDevice"
#define kIOUSBInterfaceClassName "IOUSBInterface"

// Registry properties of USB device services (CFNumbers).
#define kUSBVendorID "idVendor"
#define kUSBProductID "idProduct"
#define kUSBDevicePropertyRelease "bcdDevice"

// Parts of bmRequestType; the directions are also those of pipes (GetPipeProperties).
enum { kUSBOut = 0, kUSBIn = 1, kUSBNone = 2, kUSBAnyDirn = 3 };
enum { kUSBStandard = 0, kUSBClass = 1, kUSBVendor = 2 };
enum { kUSBDevice = 0, kUSBInterface = 1, kUSBEndpoint = 2, kUSBOther = 3 };
#define USBmakebmRequestType(direction, type, recipient)                                                     \
    static_cast<UInt8>((((direction)&1) << 7) | (((type)&3) << 5) | ((recipient)&0x1F))

// Standard requests and descriptor types used by the system.
enum { kUSBRqGetDescriptor = 6 };
enum { kUSBDeviceDesc = 1, kUSBStringDesc = 3 };

// Transfer types of endpoints and pipes.
enum { kUSBControl = 0, kUSBIsoc = 1, kUSBBulk = 2, kUSBInterrupt = 3, kUSBAnyType = 0xFF };

// Interface classes.
enum { kUSBAudioInterfaceClass = 1, kUSBHIDInterfaceClass = 3, kUSBVendorSpecificInterfaceClass = 0xFF };

// Which interfaces CreateInterfaceIterator yields: each field is a value the interface must have,
// or kIOUSBFindInterfaceDontCare.
enum { kIOUSBFindInterfaceDontCare = 0xFFFF };
struct IOUSBFindInterfaceRequest {
    UInt16 bInterfaceClass;
    UInt16 bInterfaceSubClass;
    UInt16 bInterfaceProtocol;
    UInt16 bAlternateSetting;
};

// Registry properties of USB interface services (CFNumbers).
#define kUSBInterfaceNumber "bInterfaceNumber"
#define kUSBAlternateSetting "bAlternateSetting"
#define kUSBInterfaceClass "bInterfaceClass"
#define kUSBInterfaceSubClass "bInterfaceSubClass"
#define kUSBInterfaceProtocol "bInterfaceProtocol"

// One control request on a device's default pipe. The 16-bit fields are host-order numbers (they
// travel little-endian in the setup packet). `pData` holds at least `wLength` bytes and may be null
// when `wLength` is 0. `wLenDone` receives the number of bytes transferred, never more than `wLength`.
struct IOUSBDevRequest {
    UInt8 bmRequestType;
    UInt8 bRequest;
    UInt16 wValue;
    UInt16 wIndex;
    UInt16 wLength;
    void* pData;
    UInt32 wLenDone;
};

// The same with time-outs in milliseconds. `completionTimeout` bounds the whole transfer (0: the
// platform's bound, one second); `noDataTimeout` is accepted and bounded by it.
struct IOUSBDevRequestTO {
    UInt8 bmRequestType;
    UInt8 bRequest;
    UInt16 wValue;
    UInt16 wIndex;
    UInt16 wLength;
    void* pData;
    UInt32 wLenDone;
    UInt32 noDataTimeout;
    UInt32 completionTimeout;
};

// Result codes of the USB family, each with the device library's text.
// "Pipe stall, bad CRC"
constexpr IOReturn kIOUSBCRCErr = static_cast<IOReturn>(0xE0004001u);
// "Pipe stall, bitstuffing"
constexpr IOReturn kIOUSBBitstufErr = static_cast<IOReturn>(0xE0004002u);
// "Pipe stall, Bad data toggle"
constexpr IOReturn kIOUSBDataToggleErr = static_cast<IOReturn>(0xE0004003u);
// "Pipe stall, PID CRC error"
constexpr IOReturn kIOUSBPIDCheckErr = static_cast<IOReturn>(0xE0004006u);
// "Pipe stall, Bad or wrong PID"
constexpr IOReturn kIOUSBWrongPIDErr = static_cast<IOReturn>(0xE0004007u);
// "Buffer Overrun (Host hardware failure on data out, PCI busy?)"
constexpr IOReturn kIOUSBBufferOverrunErr = static_cast<IOReturn>(0xE000400Cu);
// "Buffer Underrun (Host hardware failure on data out, PCI busy?)"
constexpr IOReturn kIOUSBBufferUnderrunErr = static_cast<IOReturn>(0xE000400Du);
// "Transaction not sent"
constexpr IOReturn kIOUSBNotSent1Err = static_cast<IOReturn>(0xE000400Eu);
// "Transaction not sent"
constexpr IOReturn kIOUSBNotSent2Err = static_cast<IOReturn>(0xE000400Fu);
// "LinkErr"
constexpr IOReturn kIOUSBLinkErr = static_cast<IOReturn>(0xE0004010u);
// "The device is not a high speed device, so the EHCI driver returns an error"
constexpr IOReturn kIOUSBDeviceNotHighSpeed = static_cast<IOReturn>(0xE0004049u);
// "A synchronous USB request was made on the workloop thread (from a callback?)."
constexpr IOReturn kIOUSBSyncRequestOnWLThread = static_cast<IOReturn>(0xE000404Au);
// "Error to hub on high speed bus trying to do split transaction"
constexpr IOReturn kIOUSBHighSpeedSplitError = static_cast<IOReturn>(0xE000404Bu);
// "Interface ref not recognized"
constexpr IOReturn kIOUSBInterfaceNotFound = static_cast<IOReturn>(0xE000404Eu);
// "Pipe has stalled"
constexpr IOReturn kIOUSBPipeStalled = static_cast<IOReturn>(0xE000404Fu);
// "The transaction has been returned to the caller"
constexpr IOReturn kIOUSBTransactionReturned = static_cast<IOReturn>(0xE0004050u);
// "Transaction timed out"
constexpr IOReturn kIOUSBTransactionTimeout = static_cast<IOReturn>(0xE0004051u);
// "Configuration Not found"
constexpr IOReturn kIOUSBConfigNotFound = static_cast<IOReturn>(0xE0004056u);
// "Endpoint Not found"
constexpr IOReturn kIOUSBEndpointNotFound = static_cast<IOReturn>(0xE0004057u);
// "not enough power for selected configuration"
constexpr IOReturn kIOUSBNotEnoughPowerErr = static_cast<IOReturn>(0xE000405Du);
// "not enough pipes in interface"
constexpr IOReturn kIOUSBNotEnoughPipesErr = static_cast<IOReturn>(0xE000405Eu);
// "no async port"
constexpr IOReturn kIOUSBNoAsyncPortErr = static_cast<IOReturn>(0xE000405Fu);
// "Too many pipes"
constexpr IOReturn kIOUSBTooManyPipesErr = static_cast<IOReturn>(0xE0004060u);
// "Pipe ref not recognized"
constexpr IOReturn kIOUSBUnknownPipeErr = static_cast<IOReturn>(0xE0004061u);
