#pragma once
// ResourceStorage: a read-only storage over one resource of a bundle's resource map, found by
// number or by name, or else over the resource compiled into the program under the same kind.
#include "Vosk/IStorage.h"
#include "Vosk/MemoryStorage.h"

#include <memory>

namespace Orvo::Vosk {

class MappedFile;

class ResourceStorage : public IStorage {
public:
    ResourceStorage() = default;
    // Releases the resource's bytes.
    ~ResourceStorage() override;

    // The resource of `type` (the first four characters name the resource-map kind: "PICTURE" is
    // 'PICT') and number `id` in the resource map of `bundle` (a CFBundleRef, or null for the
    // map that is current), else the compiled-in resource of the whole `type` text and `id`.
    // A compiled-in look-up that throws writes "cannot resolve resource: <type> <id>" to stderr.
    bool init(void* bundle, unsigned id, const char* type);
    // As above by the resource's name; the compiled-in fallback looks up `name` alone.
    bool init(void* bundle, const char* name, const char* type);

    // The resource of `type` and number `id` in the resource map of `bundle` (or the current one)
    // mapped from its file (MappedFile), for a reader that keeps it; null when the map holds no
    // such resource or it cannot be mapped, where init reads what it finds (the compiled-in
    // resource among it).
    static std::shared_ptr<const MappedFile> map(void* bundle, unsigned id, const char* type);

    // The resource-map kind of `type`: its first four characters big-endian, the first one in the
    // top byte ("TTFd" is 0x54544664); a shorter text is filled with zero bytes.
    static uint32_t resourceTypeOf(const char* type);

    size_t read(void* dst, size_t n) override;
    size_t write(const void* src, size_t n) override;
    int64_t getPos64() const override;
    void seek64(int64_t off, eSeekMode mode) override;

private:
    void release();
    // Takes over the resource map's handle, or nothing when `found` is false.
    bool initFromMap(void* bundle, unsigned id, const char* name, const char* type);
    bool initFromBytes(const void* data, size_t length);
    void copyInnerState() { m_iState = m_pInner->getState(); }

    std::unique_ptr<MemoryStorage> m_pInner;
    char** m_hResource = nullptr; // the resource's Handle, owned; null for compiled-in bytes
};

} // namespace Orvo::Vosk
