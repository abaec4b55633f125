#pragma once
// IOKit result codes with the platform's numbers, since callers store, compare and print them.
// The text above each code is how the device library describes it to the user.
#include <mach/kern_return.h>

using IOReturn = kern_return_t;

// "success"
constexpr IOReturn kIOReturnSuccess = 0;
// "kIOReturnInvalid: should never be seen"
constexpr IOReturn kIOReturnInvalid = static_cast<IOReturn>(0xE0000001u);
// "general error"
constexpr IOReturn kIOReturnError = static_cast<IOReturn>(0xE00002BCu);
// "can't allocate memory"
constexpr IOReturn kIOReturnNoMemory = static_cast<IOReturn>(0xE00002BDu);
// "resource shortage"
constexpr IOReturn kIOReturnNoResources = static_cast<IOReturn>(0xE00002BEu);
// "error during IPC"
constexpr IOReturn kIOReturnIPCError = static_cast<IOReturn>(0xE00002BFu);
// "no such device"
constexpr IOReturn kIOReturnNoDevice = static_cast<IOReturn>(0xE00002C0u);
// "privilege violation"
constexpr IOReturn kIOReturnNotPrivileged = static_cast<IOReturn>(0xE00002C1u);
// "invalid argument"
constexpr IOReturn kIOReturnBadArgument = static_cast<IOReturn>(0xE00002C2u);
// "device read locked"
constexpr IOReturn kIOReturnLockedRead = static_cast<IOReturn>(0xE00002C3u);
// "device write locked"
constexpr IOReturn kIOReturnLockedWrite = static_cast<IOReturn>(0xE00002C4u);
// "exclusive access and device already open"
constexpr IOReturn kIOReturnExclusiveAccess = static_cast<IOReturn>(0xE00002C5u);
// "sent/received messages"
constexpr IOReturn kIOReturnBadMessageID = static_cast<IOReturn>(0xE00002C6u);
// "unsupported function"
constexpr IOReturn kIOReturnUnsupported = static_cast<IOReturn>(0xE00002C7u);
// "misc. VM failure"
constexpr IOReturn kIOReturnVMError = static_cast<IOReturn>(0xE00002C8u);
// "internal error"
constexpr IOReturn kIOReturnInternalError = static_cast<IOReturn>(0xE00002C9u);
// "General I/O error"
constexpr IOReturn kIOReturnIOError = static_cast<IOReturn>(0xE00002CAu);
// "can't acquire lock"
constexpr IOReturn kIOReturnCannotLock = static_cast<IOReturn>(0xE00002CCu);
// "device not open"
constexpr IOReturn kIOReturnNotOpen = static_cast<IOReturn>(0xE00002CDu);
// "read not supported"
constexpr IOReturn kIOReturnNotReadable = static_cast<IOReturn>(0xE00002CEu);
// "write not supported"
constexpr IOReturn kIOReturnNotWritable = static_cast<IOReturn>(0xE00002CFu);
// "alignment error"
constexpr IOReturn kIOReturnNotAligned = static_cast<IOReturn>(0xE00002D0u);
// "Media Error"
constexpr IOReturn kIOReturnBadMedia = static_cast<IOReturn>(0xE00002D1u);
// "device(s) still open"
constexpr IOReturn kIOReturnStillOpen = static_cast<IOReturn>(0xE00002D2u);
// "rld failure"
constexpr IOReturn kIOReturnRLDError = static_cast<IOReturn>(0xE00002D3u);
// "DMA failure"
constexpr IOReturn kIOReturnDMAError = static_cast<IOReturn>(0xE00002D4u);
// "Device Busy"
constexpr IOReturn kIOReturnBusy = static_cast<IOReturn>(0xE00002D5u);
// "I/O Timeout"
constexpr IOReturn kIOReturnTimeout = static_cast<IOReturn>(0xE00002D6u);
// "device offline"
constexpr IOReturn kIOReturnOffline = static_cast<IOReturn>(0xE00002D7u);
// "not ready"
constexpr IOReturn kIOReturnNotReady = static_cast<IOReturn>(0xE00002D8u);
// "device not attached"
constexpr IOReturn kIOReturnNotAttached = static_cast<IOReturn>(0xE00002D9u);
// "no DMA channels left"
constexpr IOReturn kIOReturnNoChannels = static_cast<IOReturn>(0xE00002DAu);
// "no space for data"
constexpr IOReturn kIOReturnNoSpace = static_cast<IOReturn>(0xE00002DBu);
// "port already exists"
constexpr IOReturn kIOReturnPortExists = static_cast<IOReturn>(0xE00002DDu);
// "can't wire down"
constexpr IOReturn kIOReturnCannotWire = static_cast<IOReturn>(0xE00002DEu);
// "no interrupt attached"
constexpr IOReturn kIOReturnNoInterrupt = static_cast<IOReturn>(0xE00002DFu);
// "no DMA frames enqueued"
constexpr IOReturn kIOReturnNoFrames = static_cast<IOReturn>(0xE00002E0u);
// "oversized msg received on interrupt port"
constexpr IOReturn kIOReturnMessageTooLarge = static_cast<IOReturn>(0xE00002E1u);
// "not permitted"
constexpr IOReturn kIOReturnNotPermitted = static_cast<IOReturn>(0xE00002E2u);
// "no power to device"
constexpr IOReturn kIOReturnNoPower = static_cast<IOReturn>(0xE00002E3u);
// "media not present"
constexpr IOReturn kIOReturnNoMedia = static_cast<IOReturn>(0xE00002E4u);
// "media not formatted"
constexpr IOReturn kIOReturnUnformattedMedia = static_cast<IOReturn>(0xE00002E5u);
// "no such mode"
constexpr IOReturn kIOReturnUnsupportedMode = static_cast<IOReturn>(0xE00002E6u);
// "data underrun"
constexpr IOReturn kIOReturnUnderrun = static_cast<IOReturn>(0xE00002E7u);
// "data overrun"
constexpr IOReturn kIOReturnOverrun = static_cast<IOReturn>(0xE00002E8u);
// "the device is not working properly"
constexpr IOReturn kIOReturnDeviceError = static_cast<IOReturn>(0xE00002E9u);
// "a completion routine is required"
constexpr IOReturn kIOReturnNoCompletion = static_cast<IOReturn>(0xE00002EAu);
// "operation aborted"
constexpr IOReturn kIOReturnAborted = static_cast<IOReturn>(0xE00002EBu);
// "bus bandwidth would be exceeded"
constexpr IOReturn kIOReturnNoBandwidth = static_cast<IOReturn>(0xE00002ECu);
// "device not responding"
constexpr IOReturn kIOReturnNotResponding = static_cast<IOReturn>(0xE00002EDu);
// "isochronous I/O request for distant past"
constexpr IOReturn kIOReturnIsoTooOld = static_cast<IOReturn>(0xE00002EEu);
// "isochronous I/O request for distant future"
constexpr IOReturn kIOReturnIsoTooNew = static_cast<IOReturn>(0xE00002EFu);
// "data was not found"
constexpr IOReturn kIOReturnNotFound = static_cast<IOReturn>(0xE00002F0u);
