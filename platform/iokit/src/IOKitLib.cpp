// The registry calls of IOKitLib.h over the Registry.
#include <IOKit/IOKitLib.h>

#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>

#include "Registry.h"

#include <cstring>
#include <string>
#include <vector>

using orvo::platform::iokit::Iterator;
using orvo::platform::iokit::Matching;
using orvo::platform::iokit::Object;
using orvo::platform::iokit::Registry;
using orvo::platform::iokit::Service;

namespace {

bool stringValue(CFTypeRef value, std::string& text)
{
    if (!value || CFGetTypeID(value) != CFStringGetTypeID())
        return false;
    char buffer[sizeof(io_name_t)];
    if (!CFStringGetCString(static_cast<CFStringRef>(value), buffer, sizeof(buffer), kCFStringEncodingUTF8))
        return false;
    text = buffer;
    return true;
}

// Reads the class and the further keys of a matching dictionary; false without a class name.
bool readMatching(CFDictionaryRef dictionary, Matching& matching)
{
    const CFIndex count = CFDictionaryGetCount(dictionary);
    std::vector<const void*> keys(static_cast<size_t>(count));
    std::vector<const void*> values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
    bool haveClass = false;
    for (CFIndex i = 0; i < count; ++i) {
        std::string key;
        if (!stringValue(keys[i], key)) {
            matching.matchesNothing = true;
            continue;
        }
        if (key == kIOProviderClassKey) {
            haveClass = stringValue(values[i], matching.className);
            continue;
        }
        int64_t number = 0;
        if (values[i] && CFGetTypeID(values[i]) == CFNumberGetTypeID() &&
            CFNumberGetValue(static_cast<CFNumberRef>(values[i]), kCFNumberSInt64Type, &number))
            matching.numbers.emplace_back(key, number);
        else
            matching.matchesNothing = true;
    }
    return haveClass;
}

} // namespace

kern_return_t IOMasterPort(mach_port_t /*bootstrapPort*/, mach_port_t* masterPort)
{
    if (!masterPort)
        return kIOReturnBadArgument;
    *masterPort = kIOMasterPortDefault;
    return kIOReturnSuccess;
}

kern_return_t IOObjectRetain(io_object_t object)
{
    return Registry::shared().retain(object);
}

kern_return_t IOObjectRelease(io_object_t object)
{
    return Registry::shared().release(object);
}

kern_return_t IOObjectGetClass(io_object_t object, io_name_t className)
{
    std::shared_ptr<Object> found = Registry::shared().lookup(object);
    if (!found || !className)
        return kIOReturnBadArgument;
    std::strncpy(className, found->className(), sizeof(io_name_t) - 1);
    className[sizeof(io_name_t) - 1] = '\0';
    return kIOReturnSuccess;
}

io_object_t IOIteratorNext(io_iterator_t iterator)
{
    Registry& registry = Registry::shared();
    std::shared_ptr<Iterator> found = registry.lookupAs<Iterator>(iterator);
    return found ? registry.next(*found) : IO_OBJECT_NULL;
}

void IOIteratorReset(io_iterator_t iterator)
{
    // A notification's iterator holds only the services not yet taken, so starting over yields the
    // same services as going on; a list starts over from its first service.
    std::shared_ptr<Iterator> found = Registry::shared().lookupAs<Iterator>(iterator);
    if (found && found->kind == Iterator::Kind::List)
        found->pending.assign(found->all.begin(), found->all.end());
}

boolean_t IOIteratorIsValid(io_iterator_t iterator)
{
    return Registry::shared().lookupAs<Iterator>(iterator) ? 1 : 0;
}

kern_return_t IORegistryEntryGetRegistryEntryID(io_registry_entry_t entry, uint64_t* entryID)
{
    std::shared_ptr<Service> service = Registry::shared().lookupAs<Service>(entry);
    if (!service || !entryID)
        return kIOReturnBadArgument;
    *entryID = service->entryId;
    return kIOReturnSuccess;
}

CFTypeRef IORegistryEntryCreateCFProperty(io_registry_entry_t entry, CFStringRef key,
                                          CFAllocatorRef /*allocator*/, IOOptionBits /*options*/)
{
    std::shared_ptr<Service> service = Registry::shared().lookupAs<Service>(entry);
    std::string name;
    if (!service || !stringValue(key, name))
        return nullptr;
    const orvo::platform::usb::PropertyValue* value = service->property(name);
    return value ? orvo::platform::iokit::copyCFValue(*value) : nullptr;
}

kern_return_t IORegistryEntryCreateCFProperties(io_registry_entry_t entry, CFMutableDictionaryRef* properties,
                                                CFAllocatorRef /*allocator*/, IOOptionBits /*options*/)
{
    std::shared_ptr<Service> service = Registry::shared().lookupAs<Service>(entry);
    if (!service || !properties)
        return kIOReturnBadArgument;
    *properties = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                            &kCFTypeDictionaryValueCallBacks);
    if (!*properties)
        return kIOReturnNoMemory;
    for (const auto& property : service->properties) {
        CFStringRef key =
            CFStringCreateWithCString(kCFAllocatorDefault, property.key.c_str(), kCFStringEncodingUTF8);
        CFTypeRef value = orvo::platform::iokit::copyCFValue(property.value);
        if (key && value)
            CFDictionarySetValue(*properties, key, value);
        if (key)
            CFRelease(key);
        if (value)
            CFRelease(value);
    }
    return kIOReturnSuccess;
}

namespace {

// The property on the service, or below it, depth first.
const orvo::platform::usb::PropertyValue* searchChildren(const Service& service, const std::string& key)
{
    for (const auto& weak : service.children) {
        std::shared_ptr<Service> child = weak.lock();
        if (!child)
            continue;
        if (const auto* value = child->property(key))
            return value;
        if (const auto* value = searchChildren(*child, key))
            return value;
    }
    return nullptr;
}

} // namespace

CFTypeRef IORegistryEntrySearchCFProperty(io_registry_entry_t entry, const io_name_t plane, CFStringRef key,
                                          CFAllocatorRef /*allocator*/, IOOptionBits options)
{
    std::shared_ptr<Service> service = Registry::shared().lookupAs<Service>(entry);
    std::string name;
    if (!service || !plane || std::strcmp(plane, kIOServicePlane) != 0 || !stringValue(key, name))
        return nullptr;
    const orvo::platform::usb::PropertyValue* value = service->property(name);
    if (!value && (options & kIORegistryIterateRecursively)) {
        if (options & kIORegistryIterateParents) {
            // Parents hold no strong reference to each other beyond the walk, so keep each alive.
            std::shared_ptr<Service> parent = service->parent.lock();
            while (!value && parent) {
                value = parent->property(name);
                if (!value)
                    parent = parent->parent.lock();
            }
            if (value)
                return orvo::platform::iokit::copyCFValue(*value);
        } else {
            value = searchChildren(*service, name);
        }
    }
    return value ? orvo::platform::iokit::copyCFValue(*value) : nullptr;
}

CFMutableDictionaryRef IOServiceMatching(const char* name)
{
    if (!name)
        return nullptr;
    CFMutableDictionaryRef matching = CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFStringRef className = CFStringCreateWithCString(kCFAllocatorDefault, name, kCFStringEncodingUTF8);
    if (!matching || !className) {
        if (matching)
            CFRelease(matching);
        if (className)
            CFRelease(className);
        return nullptr;
    }
    CFDictionarySetValue(matching, CFSTR(kIOProviderClassKey), className);
    CFRelease(className);
    return matching;
}

IONotificationPortRef IONotificationPortCreate(mach_port_t masterPort)
{
    if (masterPort != kIOMasterPortDefault)
        return nullptr;
    return Registry::shared().createPort();
}

void IONotificationPortDestroy(IONotificationPortRef notify)
{
    if (notify)
        Registry::shared().destroyPort(notify);
}

CFRunLoopSourceRef IONotificationPortGetRunLoopSource(IONotificationPortRef notify)
{
    return notify ? notify->source : nullptr;
}

kern_return_t IOServiceAddMatchingNotification(IONotificationPortRef notifyPort,
                                               const io_name_t notificationType, CFDictionaryRef matching,
                                               IOServiceMatchingCallback callback, void* refCon,
                                               io_iterator_t* notification)
{
    Matching criteria;
    const bool haveClass = matching && readMatching(matching, criteria);
    if (matching)
        CFRelease(matching);
    if (!notifyPort || !haveClass || !callback || !notification || !notificationType)
        return kIOReturnBadArgument;

    Iterator::Kind kind;
    if (std::strcmp(notificationType, kIOFirstMatchNotification) == 0 ||
        std::strcmp(notificationType, kIOMatchedNotification) == 0)
        kind = Iterator::Kind::Arrival;
    else if (std::strcmp(notificationType, kIOTerminatedNotification) == 0)
        kind = Iterator::Kind::Termination;
    else
        return kIOReturnUnsupported;
    return Registry::shared().addNotification(notifyPort, kind, std::move(criteria), callback, refCon,
                                              notification);
}
