// UUIDs as CF objects, one per distinct value, kept until the process ends.
#include <CoreFoundation/CFRuntime.h>
#include <CoreFoundation/CFUUID.h>

#include <array>
#include <cstring>
#include <map>
#include <mutex>

struct __CFUUID : objc_object {
    CFUUIDBytes bytes;
};

namespace {

using Key = std::array<UInt8, 16>;

struct UUIDTable {
    std::mutex mutex;
    std::map<Key, CFUUIDRef> uuids; // each holds the reference that keeps it alive
};

UUIDTable& table()
{
    static UUIDTable* uuids = new UUIDTable();
    return *uuids;
}

Boolean uuidEqual(CFTypeRef a, CFTypeRef b)
{
    return std::memcmp(&static_cast<const __CFUUID*>(a)->bytes, &static_cast<const __CFUUID*>(b)->bytes,
                       sizeof(CFUUIDBytes)) == 0;
}

CFHashCode uuidHash(CFTypeRef uuid)
{
    CFHashCode hash = 0;
    std::memcpy(&hash, &static_cast<const __CFUUID*>(uuid)->bytes, sizeof(hash));
    return hash;
}

const CFRuntimeClass s_uuidClass = {"__NSCFUUID", nullptr, nullptr, &uuidEqual, &uuidHash, nullptr};

} // namespace

CFTypeID CFUUIDGetTypeID()
{
    static const CFTypeID typeID = _CFRuntimeRegisterClass(&s_uuidClass);
    return typeID;
}

CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef /*alloc*/, UInt8 byte0, UInt8 byte1, UInt8 byte2,
                                         UInt8 byte3, UInt8 byte4, UInt8 byte5, UInt8 byte6, UInt8 byte7,
                                         UInt8 byte8, UInt8 byte9, UInt8 byte10, UInt8 byte11, UInt8 byte12,
                                         UInt8 byte13, UInt8 byte14, UInt8 byte15)
{
    const Key key = {byte0, byte1, byte2,  byte3,  byte4,  byte5,  byte6,  byte7,
                     byte8, byte9, byte10, byte11, byte12, byte13, byte14, byte15};
    const CFTypeID typeID = CFUUIDGetTypeID();
    UUIDTable& uuids = table();
    std::lock_guard<std::mutex> lock(uuids.mutex);
    CFUUIDRef& uuid = uuids.uuids[key];
    if (!uuid) {
        __CFUUID* made = _CFRuntimeCreate<__CFUUID>(typeID);
        std::memcpy(&made->bytes, key.data(), key.size());
        uuid = made;
    }
    return uuid;
}

CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid)
{
    CFUUIDBytes bytes{};
    if (uuid)
        bytes = uuid->bytes;
    return bytes;
}
