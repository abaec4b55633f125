// The bundle-resource storage: resources of the bundle's resource map through the Resource
// Manager, and the compiled-in resources as the fallback.
#include "Vosk/ResourceStorage.h"

#include "Vosk/CompiledResources.h"
#include "Vosk/MappedFile.h"

#include <CoreFoundation/CFBundle.h>
#include <CoreServices/MacMemory.h>
#include <CoreServices/Resources.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <unistd.h>

namespace Orvo::Vosk {

uint32_t ResourceStorage::resourceTypeOf(const char* type)
{
    uint32_t code = 0;
    bool ended = false;
    for (int i = 0; i < 4; ++i) {
        ended = ended || type[i] == '\0';
        code = code << 8 | (ended ? 0u : static_cast<unsigned char>(type[i]));
    }
    return code;
}

ResourceStorage::~ResourceStorage()
{
    release();
}

void ResourceStorage::release()
{
    m_pInner.reset();
    Handle handle = m_hResource;
    if (handle && *handle) {
        HUnlock(handle);
        DisposeHandle(handle);
    }
    m_hResource = nullptr;
    m_eAccessMode = eAccessNone;
    m_iState = eStateClosed;
}

bool ResourceStorage::initFromBytes(const void* data, size_t length)
{
    m_pInner = std::make_unique<MemoryStorage>();
    m_pInner->init(eAccessRead, const_cast<void*>(data), length);
    m_eAccessMode = eAccessRead;
    m_iState = eStateGood;
    return true;
}

bool ResourceStorage::initFromMap(void* bundle, unsigned id, const char* name, const char* type)
{
    const ResType resourceType = resourceTypeOf(type);
    CFBundleRef bundleRef = static_cast<CFBundleRef>(bundle);
    CFBundleRefNum refNum = 0;
    if (bundleRef)
        refNum = CFBundleOpenBundleResourceMap(bundleRef);
    Handle handle;
    if (name) {
        Str255 pascalName;
        const size_t length = std::min<size_t>(std::strlen(name), 255);
        pascalName[0] = static_cast<unsigned char>(length);
        std::memcpy(pascalName + 1, name, length);
        handle = Get1NamedResource(resourceType, pascalName);
    } else {
        handle = Get1Resource(resourceType, static_cast<ResID>(id));
    }
    const bool found = handle && *handle;
    Size size = 0;
    if (found) {
        DetachResource(handle);
        HLock(handle);
        size = GetHandleSize(handle);
    }
    if (bundleRef)
        CFBundleCloseBundleResourceMap(bundleRef, refNum);
    if (!found)
        return false;
    m_hResource = handle;
    return initFromBytes(*handle, static_cast<size_t>(size));
}

std::shared_ptr<const MappedFile> ResourceStorage::map(void* bundle, unsigned id, const char* type)
{
    if (!type)
        return nullptr;
    CFBundleRef bundleRef = static_cast<CFBundleRef>(bundle);
    CFBundleRefNum refNum = 0;
    if (bundleRef)
        refNum = CFBundleOpenBundleResourceMap(bundleRef);
    const int fd = _Get1ResourceFile(resourceTypeOf(type), static_cast<ResID>(id));
    if (bundleRef)
        CFBundleCloseBundleResourceMap(bundleRef, refNum);
    if (fd < 0)
        return nullptr;
    std::shared_ptr<const MappedFile> mapped = MappedFile::map(fd);
    ::close(fd);
    return mapped;
}

bool ResourceStorage::init(void* bundle, unsigned id, const char* type)
{
    release();
    if (!type)
        return false;
    if (initFromMap(bundle, id, nullptr, type))
        return true;
    try {
        const auto data =
            orvo::compiled_resources::resolve_resource_data(orvo::symbol(std::string(type)), id);
        return data.data() && initFromBytes(data.data(), data.size());
    } catch (const std::exception&) {
        std::cerr << "cannot resolve resource: " << type << " " << id << "\n";
        return false;
    }
}

bool ResourceStorage::init(void* bundle, const char* name, const char* type)
{
    release();
    if (!type || !name)
        return false;
    if (initFromMap(bundle, 0, name, type))
        return true;
    try {
        const auto data = orvo::compiled_resources::resolve_resource_data(orvo::symbol(std::string(name)));
        return data.data() && initFromBytes(data.data(), data.size());
    } catch (const std::exception&) {
        std::cerr << "cannot resolve resource: " << name << "\n";
        return false;
    }
}

size_t ResourceStorage::read(void* dst, size_t n)
{
    if (!canTransfer() || !m_pInner)
        return 0;
    const size_t got = m_pInner->read(dst, n);
    copyInnerState();
    return got;
}

size_t ResourceStorage::write(const void* src, size_t n)
{
    if (!canTransfer() || !m_pInner)
        return 0;
    const size_t written = m_pInner->write(src, n);
    copyInnerState();
    return written;
}

int64_t ResourceStorage::getPos64() const
{
    return isOpen() && m_pInner ? m_pInner->getPos64() : -1;
}

void ResourceStorage::seek64(int64_t off, eSeekMode mode)
{
    if (!m_pInner || (mode == eSeekCur && !canTransfer()))
        return;
    m_pInner->seek64(off, mode);
    copyInnerState();
}

} // namespace Orvo::Vosk
