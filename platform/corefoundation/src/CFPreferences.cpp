#include <CoreFoundation/CFPreferences.h>

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNull.h>
#include <CoreFoundation/CFPropertyList.h>
#include <OrvoPlatform/PreferencesFolders.h>

#include "CFInternal.h"
#include "CFStringInternal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace orvo::platform::cf;

// Set during static initialisation, as the run-loop mode names are; CFSTR of the same text gives
// the same object, and the scope tests compare by value.
const CFStringRef kCFPreferencesCurrentApplication = CFSTR("kCFPreferencesCurrentApplication");
const CFStringRef kCFPreferencesCurrentUser = CFSTR("kCFPreferencesCurrentUser");
const CFStringRef kCFPreferencesAnyUser = CFSTR("kCFPreferencesAnyUser");
const CFStringRef kCFPreferencesCurrentHost = CFSTR("kCFPreferencesCurrentHost");
const CFStringRef kCFPreferencesAnyHost = CFSTR("kCFPreferencesAnyHost");

namespace {

// Preferences files larger than this read as empty.
constexpr off_t kMaxFileSize = 16 * 1024 * 1024;

// The cached values of one file.
struct DomainCache {
    CFMutableDictionaryRef values = nullptr;  // the file's values with the pending changes applied
    CFMutableDictionaryRef pending = nullptr; // key -> new value, or kCFNull for a removal
    bool loaded = false;
};

std::mutex& cacheMutex()
{
    static std::mutex s_mutex;
    return s_mutex;
}

// By file path. Never destroyed, so that preferences work during static destruction too.
std::map<std::string, DomainCache>& caches()
{
    static auto* s_caches = new std::map<std::string, DomainCache>;
    return *s_caches;
}

CFMutableDictionaryRef createMutableDictionary()
{
    return CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                     &kCFTypeDictionaryValueCallBacks);
}

void replace(CFMutableDictionaryRef& slot, CFMutableDictionaryRef dictionary)
{
    if (slot)
        CFRelease(slot);
    slot = dictionary;
}

bool sameString(CFStringRef a, CFStringRef b)
{
    return a && b && CFEqual(a, b);
}

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string executableName()
{
    std::vector<char> buffer(4096);
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size())
        return {};
    std::string path(buffer.data(), static_cast<size_t>(n));
    return path.substr(path.find_last_of('/') + 1);
}

// The domain's name as a file name, or empty when it cannot be one.
std::string domainFileName(CFStringRef applicationID)
{
    std::string name;
    if (sameString(applicationID, kCFPreferencesCurrentApplication)) {
        CFBundleRef bundle = CFBundleGetMainBundle();
        CFStringRef identifier = bundle ? CFBundleGetIdentifier(bundle) : nullptr;
        if (!identifier || !utf8Of(identifier, name))
            name = executableName();
    } else if (!isOfType(applicationID, CFStringGetTypeID()) || !utf8Of(applicationID, name)) {
        return {};
    }
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return {};
    return name;
}

// Where a scope's file lies: the folder and the file's path; empty for a scope that is not kept.
struct Location {
    std::string folder;
    std::string path;
    std::string fileName;
    bool makeFolder = false; // the user folder is made when missing
};

Location locate(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName)
{
    Location location;
    if (sameString(userName, kCFPreferencesCurrentUser) && sameString(hostName, kCFPreferencesAnyHost)) {
        location.folder = orvo::platform::userPreferencesFolder();
        location.makeFolder = true;
    } else if (sameString(userName, kCFPreferencesAnyUser) &&
               sameString(hostName, kCFPreferencesCurrentHost)) {
        location.folder = orvo::platform::anyUserPreferencesFolder();
    }
    std::string name = domainFileName(applicationID);
    if (location.folder.empty() || name.empty())
        return {};
    location.fileName = name + ".plist";
    location.path = location.folder + "/" + location.fileName;
    return location;
}

// The file's values as a new mutable dictionary; empty when the file is missing, cannot be read,
// is too large or is not a property list with a dictionary at its top.
CFMutableDictionaryRef readFile(const std::string& path)
{
    std::vector<UInt8> bytes;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileSize) {
            bytes.resize(static_cast<size_t>(st.st_size));
            size_t done = 0;
            while (done < bytes.size()) {
                ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                done += static_cast<size_t>(n);
            }
            bytes.resize(done);
        }
        close(fd);
    }
    CFPropertyListRef plist = nullptr;
    if (!bytes.empty()) {
        CFDataRef data = CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
        if (data) {
            plist = CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr);
            CFRelease(data);
        }
    }
    CFMutableDictionaryRef values =
        isOfType(plist, CFDictionaryGetTypeID())
            ? CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(plist))
            : createMutableDictionary();
    if (plist)
        CFRelease(plist);
    return values;
}

// Makes the folder and the missing folders above it, each with mode 0700.
bool makeFolders(const std::string& folder)
{
    struct stat st;
    if (stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(folder.substr(0, slash)))
        return false;
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool writeAll(int fd, const UInt8* bytes, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Writes the values to a temporary file beside the preferences file and renames it over that.
bool writeFile(const Location& location, CFDictionaryRef values)
{
    if (location.makeFolder && !makeFolders(location.folder))
        return false;
    CFDataRef data = CFPropertyListCreateData(nullptr, values, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
    if (!data)
        return false;
    std::string pattern = location.folder + "/." + location.fileName + ".XXXXXX";
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back('\0');
    bool written = false;
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd >= 0) {
        written = fchmod(fd, 0600) == 0 &&
                  writeAll(fd, CFDataGetBytePtr(data), static_cast<size_t>(CFDataGetLength(data))) &&
                  fsync(fd) == 0;
        written = close(fd) == 0 && written;
        written = written && rename(temporary.data(), location.path.c_str()) == 0;
        if (!written)
            unlink(temporary.data());
    }
    CFRelease(data);
    return written;
}

void ensureLoaded(DomainCache& cache, const Location& location)
{
    if (cache.loaded)
        return;
    replace(cache.values, readFile(location.path));
    replace(cache.pending, createMutableDictionary());
    cache.loaded = true;
}

bool isPropertyListValue(CFPropertyListRef value)
{
    CFDataRef data = CFPropertyListCreateData(nullptr, value, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
    if (!data)
        return false;
    CFRelease(data);
    return true;
}

struct ApplyContext {
    CFMutableDictionaryRef target;
};

void applyPendingChange(const void* key, const void* value, void* context)
{
    CFMutableDictionaryRef target = static_cast<ApplyContext*>(context)->target;
    if (value == kCFNull)
        CFDictionaryRemoveValue(target, key);
    else
        CFDictionarySetValue(target, key, value);
}

} // namespace

namespace orvo::platform {

std::string userPreferencesFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return withoutTrailingSlashes(config);
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return withoutTrailingSlashes(home) + "/.config";
    return {};
}

bool makeUserPreferencesFolder()
{
    std::string folder = userPreferencesFolder();
    return !folder.empty() && makeFolders(folder);
}

std::string anyUserPreferencesFolder()
{
    if (const char* dirs = std::getenv("XDG_CONFIG_DIRS")) {
        std::string list = dirs;
        size_t start = 0;
        while (start <= list.size()) {
            size_t end = list.find(':', start);
            if (end == std::string::npos)
                end = list.size();
            std::string entry = list.substr(start, end - start);
            if (!entry.empty() && entry[0] == '/')
                return withoutTrailingSlashes(entry);
            start = end + 1;
        }
    }
    return "/etc/xdg";
}

} // namespace orvo::platform

CFPropertyListRef CFPreferencesCopyValue(CFStringRef key, CFStringRef applicationID, CFStringRef userName,
                                         CFStringRef hostName)
{
    if (!isOfType(key, CFStringGetTypeID()))
        return nullptr;
    Location location = locate(applicationID, userName, hostName);
    if (location.path.empty())
        return nullptr;
    std::lock_guard<std::mutex> lock(cacheMutex());
    DomainCache& cache = caches()[location.path];
    ensureLoaded(cache, location);
    CFTypeRef value = CFDictionaryGetValue(cache.values, key);
    return value ? CFRetain(value) : nullptr;
}

void CFPreferencesSetValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID,
                           CFStringRef userName, CFStringRef hostName)
{
    if (!isOfType(key, CFStringGetTypeID()) || (value && !isPropertyListValue(value)))
        return;
    Location location = locate(applicationID, userName, hostName);
    if (location.path.empty())
        return;
    std::lock_guard<std::mutex> lock(cacheMutex());
    DomainCache& cache = caches()[location.path];
    ensureLoaded(cache, location);
    if (value)
        CFDictionarySetValue(cache.values, key, value);
    else
        CFDictionaryRemoveValue(cache.values, key);
    CFDictionarySetValue(cache.pending, key, value ? value : kCFNull);
}

Boolean CFPreferencesSynchronize(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName)
{
    Location location = locate(applicationID, userName, hostName);
    if (location.path.empty())
        return false;
    std::lock_guard<std::mutex> lock(cacheMutex());
    DomainCache& cache = caches()[location.path];
    ensureLoaded(cache, location);
    CFMutableDictionaryRef fresh = readFile(location.path);
    bool written = true;
    if (CFDictionaryGetCount(cache.pending) > 0) {
        ApplyContext context{fresh};
        CFDictionaryApplyFunction(cache.pending, &applyPendingChange, &context);
        written = writeFile(location, fresh);
        if (written)
            CFDictionaryRemoveAllValues(cache.pending);
    }
    replace(cache.values, fresh);
    return written;
}

CFPropertyListRef CFPreferencesCopyAppValue(CFStringRef key, CFStringRef applicationID)
{
    return CFPreferencesCopyValue(key, applicationID, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

void CFPreferencesSetAppValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID)
{
    CFPreferencesSetValue(key, value, applicationID, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

Boolean CFPreferencesAppSynchronize(CFStringRef applicationID)
{
    return CFPreferencesSynchronize(applicationID, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}
