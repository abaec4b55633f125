#pragma once
// Relocatable blocks of the Memory Manager: a Handle points at a master pointer that points at
// the block. Blocks never move here; HLock and HUnlock only record the state.
// Thread-safe for different handles.
#include <CoreServices/MacErrors.h>
#include <CoreServices/MacTypes.h>

// A block of `byteCount` bytes, not initialised; NULL (and memFullErr) when it cannot be made.
Handle NewHandle(Size byteCount);
// Frees the block and the master pointer; nothing for NULL.
void DisposeHandle(Handle h);
// The block's size; 0 for NULL.
Size GetHandleSize(Handle h);
void HLock(Handle h);
void HUnlock(Handle h);
// The result of this thread's last NewHandle or DisposeHandle.
OSErr MemError();
