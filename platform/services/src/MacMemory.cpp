// Handles: a master-pointer record whose first member points at the block.
#include <CoreServices/MacMemory.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

constexpr UInt32 kLiveMagic = 0x484E444C; // "HNDL"

struct MasterPointer {
    Ptr block; // first: a Handle is the address of this member
    Size size;
    UInt32 magic;
    bool locked;
};
static_assert(offsetof(MasterPointer, block) == 0, "a Handle points at the block pointer");

thread_local OSErr t_lastError = noErr;

MasterPointer* masterOf(Handle h)
{
    auto* master = reinterpret_cast<MasterPointer*>(h);
    return master && master->magic == kLiveMagic ? master : nullptr;
}

} // namespace

Handle NewHandle(Size byteCount)
{
    if (byteCount < 0) {
        t_lastError = paramErr;
        return nullptr;
    }
    auto* master = new (std::nothrow) MasterPointer{nullptr, byteCount, kLiveMagic, false};
    // Even an empty block has an address, so that a live handle never holds NULL.
    Ptr block =
        master ? static_cast<Ptr>(std::malloc(byteCount ? static_cast<size_t>(byteCount) : 1)) : nullptr;
    if (!block) {
        delete master;
        t_lastError = memFullErr;
        return nullptr;
    }
    master->block = block;
    t_lastError = noErr;
    return &master->block;
}

void DisposeHandle(Handle h)
{
    if (!h) {
        t_lastError = noErr;
        return;
    }
    MasterPointer* master = masterOf(h);
    if (!master) {
        t_lastError = memWZErr;
        return;
    }
    std::free(master->block);
    master->magic = 0;
    delete master;
    t_lastError = noErr;
}

Size GetHandleSize(Handle h)
{
    MasterPointer* master = masterOf(h);
    t_lastError = master ? noErr : h ? memWZErr : nilHandleErr;
    return master ? master->size : 0;
}

void HLock(Handle h)
{
    if (MasterPointer* master = masterOf(h))
        master->locked = true;
}

void HUnlock(Handle h)
{
    if (MasterPointer* master = masterOf(h))
        master->locked = false;
}

OSErr MemError()
{
    return t_lastError;
}
