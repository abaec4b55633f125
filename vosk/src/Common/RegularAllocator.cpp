#include "Vosk/RegularAllocator.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

#include "Vosk/Assertion.h"

namespace Orvo::Vosk {
namespace DETAIL {

ResourceTrackerBase::~ResourceTrackerBase() = default;
TUResourceTracker::~TUResourceTracker() = default;

struct RegularAllocatorBase::Packet {
    Packet* prev; // all-packets list
    Packet* next;
    Link open; // open-packets list; its links point at the `open` pair of other packets
    void* freeHead;
    size_t inUse;
    size_t slotCount;
};
static_assert(sizeof(void*) * 7 == RegularAllocatorBase::kHeaderSize, "a packet header is seven words");

namespace {
constexpr size_t kAlign32Extra = 24;
// Marks a free-list link whose slot and every slot below it in the packet were never handed out.
constexpr uintptr_t kUntouchedRun = 1;
} // namespace

uintptr_t RegularAllocatorBase::firstSlot(const Packet* packet) const
{
    uintptr_t first = reinterpret_cast<uintptr_t>(packet) + kHeaderSize;
    if (m_uFlags & kAlign32)
        first = (first + 31) & ~uintptr_t(31);
    return first;
}

RegularAllocatorBase::Packet* RegularAllocatorBase::packetOfOpenLink(Link* link)
{
    return reinterpret_cast<Packet*>(reinterpret_cast<char*>(link) - offsetof(Packet, open));
}

RegularAllocatorBase::~RegularAllocatorBase() = default;

bool RegularAllocatorBase::start(size_t objectSize, size_t firstPacketSlots, size_t mostPacketSlots,
                                 uint32_t flags)
{
    m_lock.init();
    if (m_bStarted)
        return true;
    VOSK_ASSERT(firstPacketSlots > 0 && mostPacketSlots > 0, "a pool packet needs at least one slot");
    constexpr size_t kWord = sizeof(void*);
    m_uObjectSize = objectSize;
    m_uSlotSize = kObjectOffset + (objectSize + kWord - 1) / kWord * kWord;
    m_uNextPacketSlots = firstPacketSlots;
    m_uLargestPacketSlots = firstPacketSlots;
    m_uMostPacketSlots = mostPacketSlots;
    m_uBytesHeld = 0;
    m_uFlags = flags;
    m_pFirstPacket = m_pLastPacket = nullptr;
    m_pFirstOpen = m_pLastOpen = nullptr;
    bool madeFirst = allocNewPacket() != nullptr;
    m_bStarted = true;
    return madeFirst;
}

void RegularAllocatorBase::stop()
{
    if (m_bStarted) {
        while (m_pFirstPacket) {
            Packet* packet = m_pFirstPacket;
            unlink(packet);
            deallocatePacket(packet);
        }
        m_uBytesHeld = 0;
        m_bStarted = false;
    }
    m_lock.deInit();
}

size_t RegularAllocatorBase::packetCount() const noexcept
{
    size_t count = 0;
    for (Packet* packet = m_pFirstPacket; packet; packet = packet->next)
        ++count;
    return count;
}

void* RegularAllocatorBase::allocNewPacket()
{
    if ((m_uFlags & kOnePacketOnly) && m_pFirstPacket)
        return nullptr;
    const size_t slots = m_uNextPacketSlots;
    const size_t extra = kHeaderSize + ((m_uFlags & kAlign32) ? kAlign32Extra : 0);
    if (slots == 0 || slots > (std::numeric_limits<size_t>::max() - extra) / m_uSlotSize)
        return nullptr;
    const size_t size = slots * m_uSlotSize + extra;
    void* block = nullptr;
    try {
        block = allocatePacket(size);
    } catch (const std::bad_alloc&) {
        block = nullptr;
    }
    if (!block)
        return nullptr;

    Packet* packet = static_cast<Packet*>(block);
    packet->inUse = 0;
    packet->slotCount = slots;
    m_uBytesHeld += size;

    packet->prev = m_pLastPacket;
    packet->next = nullptr;
    (m_pLastPacket ? m_pLastPacket->next : m_pFirstPacket) = packet;
    m_pLastPacket = packet;

    packet->open.prev = m_pLastOpen;
    packet->open.next = nullptr;
    (m_pLastOpen ? m_pLastOpen->next : m_pFirstOpen) = &packet->open;
    m_pLastOpen = &packet->open;

    // The free list runs from the last slot down to the first, so objects are handed out from the
    // end of the packet towards its start. Slots never handed out are linked lazily, so a large
    // packet touches only the pages its objects use: a link with its low bit set stands for that
    // slot and every slot below it, none of them written yet.
    const uintptr_t first = firstSlot(packet);
    packet->freeHead = reinterpret_cast<void*>((first + (slots - 1) * m_uSlotSize) | kUntouchedRun);

    if (slots > m_uLargestPacketSlots)
        m_uLargestPacketSlots = slots;
    if (m_uNextPacketSlots >= m_uLargestPacketSlots) {
        size_t doubled = m_uNextPacketSlots <= std::numeric_limits<size_t>::max() / 2 ? 2 * m_uNextPacketSlots
                                                                                      : m_uNextPacketSlots;
        m_uNextPacketSlots = doubled < m_uMostPacketSlots ? doubled : m_uMostPacketSlots;
    }
    return packet;
}

void RegularAllocatorBase::assertStarted(const char* operation) const
{
    if (!m_bStarted)
        Assertion::DoFail(__FILE__, __LINE__, operation);
}

void* RegularAllocatorBase::allocateObject()
{
    assertStarted("allocate from a pool that is not started");
    Packet* packet = m_pFirstOpen ? packetOfOpenLink(m_pFirstOpen) : static_cast<Packet*>(allocNewPacket());
    if (!packet)
        throw std::bad_alloc();

    const uintptr_t head = reinterpret_cast<uintptr_t>(packet->freeHead);
    void** slot;
    if (head & kUntouchedRun) {
        const uintptr_t address = head & ~kUntouchedRun;
        slot = reinterpret_cast<void**>(address);
        packet->freeHead = address == firstSlot(packet)
                               ? nullptr
                               : reinterpret_cast<void*>((address - m_uSlotSize) | kUntouchedRun);
    } else {
        slot = reinterpret_cast<void**>(head);
        packet->freeHead = *slot;
    }
    *slot = packet;
    if (++packet->inUse == packet->slotCount) {
        Link* link = &packet->open;
        (link->prev ? link->prev->next : m_pFirstOpen) = link->next;
        (link->next ? link->next->prev : m_pLastOpen) = link->prev;
        link->prev = link->next = nullptr;
    }
    return reinterpret_cast<char*>(slot) + kObjectOffset;
}

void RegularAllocatorBase::deallocateObject(void* object)
{
    if (!object)
        return;
    assertStarted("deallocate to a pool that is not started");
    void** slot = reinterpret_cast<void**>(static_cast<char*>(object) - kObjectOffset);
    Packet* packet = static_cast<Packet*>(*slot);
    *slot = packet->freeHead;
    packet->freeHead = slot;

    if (packet->inUse == packet->slotCount) {
        Link* link = &packet->open;
        link->prev = m_pLastOpen;
        link->next = nullptr;
        (m_pLastOpen ? m_pLastOpen->next : m_pFirstOpen) = link;
        m_pLastOpen = link;
    }
    if (--packet->inUse == 0 && packet != m_pFirstPacket)
        releasePacket(packet);
}

void RegularAllocatorBase::releasePacket(Packet* packet)
{
    m_uBytesHeld -=
        packet->slotCount * m_uSlotSize + kHeaderSize + ((m_uFlags & kAlign32) ? kAlign32Extra : 0);
    // Repeat the largest size instead of doubling further, so a pool that breathes around one
    // size does not keep making ever larger packets.
    if (packet->slotCount >= m_uLargestPacketSlots)
        m_uNextPacketSlots = m_uLargestPacketSlots;
    unlink(packet);
    deallocatePacket(packet);
}

// Takes the packet out of both lists (it is in the open list unless it is full).
void RegularAllocatorBase::unlink(Packet* packet)
{
    (packet->prev ? packet->prev->next : m_pFirstPacket) = packet->next;
    (packet->next ? packet->next->prev : m_pLastPacket) = packet->prev;
    Link* link = &packet->open;
    if (link->prev || link->next || m_pFirstOpen == link) {
        (link->prev ? link->prev->next : m_pFirstOpen) = link->next;
        (link->next ? link->next->prev : m_pLastOpen) = link->prev;
    }
    packet->prev = packet->next = nullptr;
    link->prev = link->next = nullptr;
}

TURegularAllocatorWT::~TURegularAllocatorWT() = default;

void* TURegularAllocatorWT::allocatePacket(size_t size)
{
    return new char[size];
}

void TURegularAllocatorWT::deallocatePacket(void* block)
{
    delete[] static_cast<char*>(block);
}

TURegularAllocator::~TURegularAllocator() = default;

} // namespace DETAIL

namespace DA {

RegularAllocator::~RegularAllocator() = default;

void* RegularAllocator::allocate(int /*size*/)
{
    auto guard = lockPool();
    return allocateObject();
}

void RegularAllocator::deallocate(void* object)
{
    if (!object)
        return;
    auto guard = lockPool();
    deallocateObject(object);
}

} // namespace DA
} // namespace Orvo::Vosk
