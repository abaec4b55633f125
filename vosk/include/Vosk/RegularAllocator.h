#pragma once
// The fixed-size object pool: equally sized objects handed out from large heap blocks (packets),
// so that code making and destroying many small objects does no heap allocation per object.
//
// A pool is a static object that does nothing until its owner starts it:
//
//     static DA::RegularAllocator s_heap;          // unprepared; tracker "?"
//     s_heap.start(32, 8192, 0x666666);            // owner's start function, one thread
//     void* item = s_heap.allocate(32);            // any thread, under the pool's lock
//     s_heap.deallocate(item);
//     s_heap.stop();                               // owner's stop function, one thread
//
// Each further packet gets twice the slots of the one before, up to the most given to start; a
// packet whose objects are all returned is released, except the first one, which stays until
// stop. Using a pool that is not started is an assertion failure. allocate and deallocate take
// the pool's recursive lock (a CriticalSection), so one thread may use the pool again from inside
// a pool operation; start and stop take no lock.
#include <cstddef>
#include <cstdint>

#include <Vosk/CriticalSection.h>

namespace Orvo::Vosk {
namespace DETAIL {

class ResourceTrackerBase {
public:
    constexpr ResourceTrackerBase() noexcept = default;
    virtual ~ResourceTrackerBase();
};

// Names the kind of item a pool hands out; it records nothing.
class TUResourceTracker : public ResourceTrackerBase {
public:
    explicit constexpr TUResourceTracker(const char* name) noexcept : m_pName(name) {}
    ~TUResourceTracker() override;
    const char* name() const noexcept { return m_pName; }

private:
    const char* m_pName;
};

// Packet and slot management of a pool. A packet is a header of seven pointer-sized words
// (all-packets links, open-packets links, free-slot list head, slots in use, slot count) followed by
// its slots; a slot is one pointer-sized word (next free slot, or the packet while in use) followed
// by the object.
class RegularAllocatorBase {
public:
    enum : uint32_t {
        kOnePacketOnly = 1u << 0, // no packet is made after the first
        kAlign32 = 1u << 2,       // slots start on a 32-byte boundary (each packet 24 bytes larger)
    };

    // Configures the pool and makes its first packet of `firstPacketSlots` objects of
    // `objectSize` bytes; later packets double up to `mostPacketSlots`. Also sets up the pool's
    // lock. A started pool keeps its configuration and packets. False when the first packet could
    // not be made (allocate then tries again). Run on one thread while nobody uses the pool.
    bool start(size_t objectSize, size_t firstPacketSlots, size_t mostPacketSlots, uint32_t flags = 0);
    // Releases every packet, the first included (objects still in use are gone with them), and the
    // lock's semaphore. Does nothing to a pool that is not started, apart from the semaphore.
    void stop();

    // Makes one packet and links it; null when the heap refuses it or when a one-packet pool has
    // its packet already.
    void* allocNewPacket();

    bool isStarted() const noexcept { return m_bStarted; }
    size_t objectSize() const noexcept { return m_uObjectSize; }
    size_t slotSize() const noexcept { return m_uSlotSize; }
    size_t nextPacketSlots() const noexcept { return m_uNextPacketSlots; }
    size_t largestPacketSlots() const noexcept { return m_uLargestPacketSlots; }
    size_t bytesHeld() const noexcept { return m_uBytesHeld; }
    size_t packetCount() const noexcept;
    const char* trackerName() const noexcept { return m_tracker.name(); }

    static constexpr size_t kHeaderSize = 7 * sizeof(void*);
    static constexpr size_t kObjectOffset = sizeof(void*);

protected:
    explicit constexpr RegularAllocatorBase(const char* trackerName = "?") noexcept : m_tracker(trackerName)
    {
    }

    // The source of packets: a block of `size` bytes, or null.
    virtual void* allocatePacket(size_t size) = 0;
    virtual void deallocatePacket(void* block) = 0;

public:
    // Releases nothing: a pool's packets go with stop.
    virtual ~RegularAllocatorBase();
    RegularAllocatorBase(const RegularAllocatorBase&) = delete;
    RegularAllocatorBase& operator=(const RegularAllocatorBase&) = delete;

protected:
    // The unlocked operations; std::bad_alloc when no packet can be made.
    void* allocateObject();
    void deallocateObject(void* object);

    CriticalSection m_lock;

private:
    struct Link {
        Link* prev;
        Link* next;
    };
    struct Packet;

    static Packet* packetOfOpenLink(Link* link);
    uintptr_t firstSlot(const Packet* packet) const;
    void releasePacket(Packet* packet);
    void unlink(Packet* packet);
    void assertStarted(const char* operation) const;

    size_t m_uObjectSize = 0;
    size_t m_uSlotSize = 0;
    size_t m_uNextPacketSlots = 0;
    size_t m_uLargestPacketSlots = 0;
    size_t m_uMostPacketSlots = 0;
    size_t m_uBytesHeld = 0;
    uint32_t m_uFlags = 0;
    bool m_bStarted = false;
    Packet* m_pFirstPacket = nullptr; // all packets, oldest first
    Packet* m_pLastPacket = nullptr;
    Link* m_pFirstOpen = nullptr; // packets with a free slot; links inside the packets
    Link* m_pLastOpen = nullptr;
    TUResourceTracker m_tracker;
};

// Packets from the heap.
class TURegularAllocatorWT : public RegularAllocatorBase {
public:
    ~TURegularAllocatorWT() override;

protected:
    using RegularAllocatorBase::RegularAllocatorBase;
    void* allocatePacket(size_t size) override;
    void deallocatePacket(void* block) override;
};

// Adds the scope of the pool's lock.
class TURegularAllocator : public TURegularAllocatorWT {
public:
    ~TURegularAllocator() override;

protected:
    using TURegularAllocatorWT::TURegularAllocatorWT;
    CriticalSectionGuard lockPool() { return CriticalSectionGuard(m_lock); }
};

} // namespace DETAIL

namespace DA {

class RegularAllocator : public DETAIL::TURegularAllocator {
public:
    explicit constexpr RegularAllocator(const char* trackerName = "?") noexcept
        : TURegularAllocator(trackerName)
    {
    }
    ~RegularAllocator() override;

    // A free object of the configured size; `size` is not consulted. Objects are aligned to a
    // pointer's size. Throws std::bad_alloc when no packet has room and none can be made.
    void* allocate(int size);
    // Returns an object of this pool; null does nothing.
    void deallocate(void* object);
};

} // namespace DA
} // namespace Orvo::Vosk
