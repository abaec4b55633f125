#include <CoreFoundation/CFPreferences.h>

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNull.h>
#include <CoreFoundation/CFPropertyList.h>
#include <OrvoPlatform/AtomicFile.h>
#include <OrvoPlatform/PreferencesFolders.h>
#include <OrvoPlatform/RegularFile.h>

#include "CFInternal.h"
#include "CFStringInternal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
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
constexpr size_t kMaxFileSize = 16 * 1024 * 1024;

// What reading a preferences file found. A file that exists but cannot be read is never replaced,
// so that its values are not lost; one that cannot be parsed is kept aside before it is.
enum class FileState { Missing, Read, Unreadable, Unparsable };

// The cached values of one file.
struct DomainCache {
    CFMutableDictionaryRef values = nullptr;  // the file's values with the pending changes applied
    CFMutableDictionaryRef pending = nullptr; // key -> new value, or kCFNull for a removal
    bool loaded = false;
    std::string lastProblem; // the last problem said on standard error, said once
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

// The file's values as a new mutable dictionary; empty unless the file was read and holds a
// property list with a dictionary at its top. `state` says which; `reason` why it was not read.
CFMutableDictionaryRef readFile(const std::string& path, FileState& state, std::string& reason)
{
    std::string bytes;
    state = FileState::Read;
    switch (orvo::platform::readRegularFile(path, kMaxFileSize, bytes)) {
    case orvo::platform::FileRead::Read:
        break;
    case orvo::platform::FileRead::TooLarge:
        state = FileState::Unreadable;
        reason = "too large";
        break;
    case orvo::platform::FileRead::Unreadable:
        state = errno == ENOENT ? FileState::Missing : FileState::Unreadable;
        reason = errno == EINVAL ? "not a file" : std::strerror(errno);
        return createMutableDictionary();
    }
    // An empty file holds nothing to lose.
    if (state != FileState::Read || bytes.empty())
        return createMutableDictionary();
    CFPropertyListRef plist = nullptr;
    if (CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                      static_cast<CFIndex>(bytes.size()))) {
        plist = CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr);
        CFRelease(data);
    }
    CFMutableDictionaryRef values = nullptr;
    if (isOfType(plist, CFDictionaryGetTypeID())) {
        values = CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(plist));
    } else {
        state = FileState::Unparsable;
        values = createMutableDictionary();
    }
    if (plist)
        CFRelease(plist);
    return values;
}

CFMutableDictionaryRef readFile(const std::string& path)
{
    FileState state;
    std::string reason;
    return readFile(path, state, reason);
}

// The file a link at `path` leads to, through any chain of links (relative ones from the folder of
// the link that holds them); `path` itself when it is no link. Only links of this process's own
// user are followed: one that another user planted (a root run with a user's environment) is
// replaced, never written through.
std::string linkTarget(std::string path)
{
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || st.st_uid != geteuid())
            break;
        std::vector<char> buffer(4096);
        const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
        if (n <= 0 || static_cast<size_t>(n) >= buffer.size())
            break;
        std::string target(buffer.data(), static_cast<size_t>(n));
        if (target[0] != '/')
            target = path.substr(0, path.find_last_of('/') + 1) + target;
        path = target;
    }
    return path;
}

// Says a problem with the file on standard error, once until another one comes.
void tell(DomainCache& cache, const std::string& problem)
{
    if (problem == cache.lastProblem)
        return;
    cache.lastProblem = problem;
    std::fprintf(stderr, "Preferences: %s\n", problem.c_str());
}

// Writes the values over the preferences file (beside a link's target, for a file that is a link).
// Empty on success, else what failed.
std::string writeFile(const Location& location, CFDictionaryRef values)
{
    if (location.makeFolder) {
        std::string made = orvo::platform::makeFolders(location.folder, 0700);
        if (!made.empty())
            return made;
    }
    CFDataRef data = CFPropertyListCreateData(nullptr, values, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
    if (!data)
        return "cannot encode the values of " + location.path;
    std::string written = orvo::platform::writeFileAtomically(
        linkTarget(location.path), CFDataGetBytePtr(data), static_cast<size_t>(CFDataGetLength(data)), 0600);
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
    const std::string folder = userPreferencesFolder();
    if (folder.empty())
        return false;
    const std::string made = makeFolders(folder, 0700);
    if (made.empty())
        return true;
    const int error = errno;
    static std::mutex s_mutex;
    static std::set<std::string> s_said;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (s_said.insert(made).second)
            std::fprintf(stderr, "Preferences: %s; changes are not kept\n", made.c_str());
    }
    errno = error;
    return false;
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
    FileState state;
    std::string reason;
    CFMutableDictionaryRef fresh = readFile(location.path, state, reason);
    bool written = true;
    if (CFDictionaryGetCount(cache.pending) > 0) {
        ApplyContext context{fresh};
        CFDictionaryApplyFunction(cache.pending, &applyPendingChange, &context);
        std::string problem;
        if (state == FileState::Unreadable) {
            problem = location.path + " cannot be read (" + reason +
                      "); it is left as it is and changes are not kept";
        } else {
            if (state == FileState::Unparsable) {
                std::string error;
                const std::string aside = orvo::platform::keepFileAside(linkTarget(location.path), error);
                if (!aside.empty())
                    std::fprintf(stderr, "Preferences: %s cannot be parsed; it is kept as %s\n",
                                 location.path.c_str(), aside.c_str());
                else
                    problem = location.path + " cannot be parsed and cannot be kept aside (" + error +
                              "); it is left as it is and changes are not kept";
            }
            if (problem.empty())
                problem = writeFile(location, fresh);
        }
        written = problem.empty();
        if (written)
            CFDictionaryRemoveAllValues(cache.pending);
        if (!written)
            tell(cache, problem);
        else
            cache.lastProblem.clear();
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
