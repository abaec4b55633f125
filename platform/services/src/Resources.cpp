// The Resource Manager over the folder resource maps of bundles.
#include <CoreServices/Resources.h>

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFURL.h>
#include <OrvoPlatform/RegularFile.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

thread_local OSErr t_lastError = noErr;

// One resource of one open map: by number, or by name when the name is not empty.
struct ResourceKey {
    CFBundleRefNum map;
    ResType type;
    ResID id;
    std::string name;
    bool operator<(const ResourceKey& other) const
    {
        return std::tie(map, type, id, name) < std::tie(other.map, other.type, other.id, other.name);
    }
};

// The handles the maps hold, both ways.
struct MapHandles {
    std::mutex mutex;
    std::map<ResourceKey, Handle> byKey;
    std::map<Handle, ResourceKey> byHandle;

    void forget(Handle h)
    {
        auto it = byHandle.find(h);
        if (it == byHandle.end())
            return;
        byKey.erase(it->second);
        byHandle.erase(it);
    }

    // Disposes of the handles of maps that were closed.
    void dropClosedMaps()
    {
        std::map<CFBundleRefNum, bool> open;
        for (auto it = byHandle.begin(); it != byHandle.end();) {
            CFBundleRefNum map = it->second.map;
            auto known = open.find(map);
            if (known == open.end())
                known = open.emplace(map, _CFBundleIsResourceMapOpen(map)).first;
            if (known->second) {
                ++it;
                continue;
            }
            Handle h = it->first;
            byKey.erase(it->second);
            it = byHandle.erase(it);
            DisposeHandle(h);
        }
    }
};

MapHandles& mapHandles()
{
    static auto* s_pHandles = new MapHandles; // never destroyed: handles may be released at exit
    return *s_pHandles;
}

// The folder name of a kind: its four characters, '/' written as ':'; nothing for a kind with a
// byte outside printable ASCII.
std::optional<std::string> kindFolderName(ResType type)
{
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((type >> shift) & 0xFF);
        if (c < 0x20 || c > 0x7E)
            return std::nullopt;
        name += c == '/' ? ':' : c;
    }
    if (name == "." || name == "..")
        return std::nullopt;
    return name;
}

// The number that `text` spells in canonical decimal ("1", "-5", not "01" or "+1").
std::optional<ResID> resourceNumber(const std::string& text)
{
    if (text.empty() || text.size() > 6)
        return std::nullopt;
    size_t digits = text[0] == '-' ? 1 : 0;
    if (digits == text.size() || (text[digits] == '0' && text.size() > digits + 1) || text == "-0")
        return std::nullopt;
    long value = 0;
    for (size_t i = digits; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    value = digits ? -value : value;
    if (value < SHRT_MIN || value > SHRT_MAX)
        return std::nullopt;
    return static_cast<ResID>(value);
}

// The file of the resource in the kind folder: "<id>" or "<id>.<name>" for a search by number
// (`name` empty), "<any id>.<name>" for a search by name. The first match by bytes.
std::optional<std::string> findResourceFile(const std::string& kindFolder, ResID id, const std::string& name)
{
    DIR* dir = opendir(kindFolder.c_str());
    if (!dir)
        return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = readdir(dir)) {
        std::string file(entry->d_name);
        size_t dot = file.find('.');
        std::optional<ResID> number = resourceNumber(file.substr(0, dot));
        if (!number)
            continue;
        bool matches = name.empty()
                           ? *number == id && (dot == std::string::npos || dot + 1 < file.size())
                           : dot != std::string::npos && file.compare(dot + 1, std::string::npos, name) == 0;
        if (matches && (!found || file < *found))
            found = file;
    }
    closedir(dir);
    return found;
}

// The regular file at `path` opened for reading, its status in `st`; -1 with the error set
// (memFullErr for a file over kMaxResourceSize).
int openResourceFile(const std::string& path, struct stat& st, OSErr& error)
{
    const int fd = orvo::platform::openRegularFile(path, &st);
    if (fd < 0) {
        error = resNotFound;
        return -1;
    }
    if (st.st_size > kMaxResourceSize) {
        close(fd);
        error = memFullErr;
        return -1;
    }
    error = noErr;
    return fd;
}

// The bytes of the regular file at `path` in a new handle; NULL with the error set.
Handle loadFile(const std::string& path, OSErr& error)
{
    struct stat st;
    const int fd = openResourceFile(path, st, error);
    if (fd < 0)
        return nullptr;
    Handle h = NewHandle(static_cast<Size>(st.st_size));
    if (!h) {
        close(fd);
        error = memFullErr;
        return nullptr;
    }
    size_t wanted = static_cast<size_t>(st.st_size);
    size_t done = 0;
    while (done < wanted) {
        ssize_t n = read(fd, *h + done, wanted - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    if (done != wanted) {
        DisposeHandle(h);
        error = ioErr;
        return nullptr;
    }
    error = noErr;
    return h;
}

std::string folderOf(CFURLRef url)
{
    std::vector<UInt8> path(PATH_MAX + 1);
    if (!url || !CFURLGetFileSystemRepresentation(url, true, path.data(), static_cast<CFIndex>(path.size())))
        return {};
    return reinterpret_cast<const char*>(path.data());
}

// The folder of `type` in the current map, and the map; nothing with the error set.
std::optional<std::string> kindFolderOfCurrentMap(ResType type, CFBundleRefNum& map, OSErr& error)
{
    map = -1;
    CFURLRef url = _CFBundleCopyCurrentResourceMap(&map);
    std::string folder = folderOf(url);
    if (url)
        CFRelease(url);
    if (folder.empty()) {
        error = resFNotFound;
        return std::nullopt;
    }
    std::optional<std::string> kind = kindFolderName(type);
    if (!kind) {
        error = resNotFound;
        return std::nullopt;
    }
    return folder + "/" + *kind;
}

Handle getResource(ResType type, ResID id, const std::string& name)
{
    MapHandles& handles = mapHandles();
    std::lock_guard<std::mutex> lock(handles.mutex);
    handles.dropClosedMaps();

    CFBundleRefNum map = -1;
    std::optional<std::string> kindFolder = kindFolderOfCurrentMap(type, map, t_lastError);
    if (!kindFolder)
        return nullptr;
    ResourceKey key{map, type, name.empty() ? id : ResID(0), name};
    auto cached = handles.byKey.find(key);
    if (cached != handles.byKey.end()) {
        t_lastError = noErr;
        return cached->second;
    }
    std::optional<std::string> file = findResourceFile(*kindFolder, id, name);
    if (!file) {
        t_lastError = resNotFound;
        return nullptr;
    }
    OSErr error = noErr;
    Handle h = loadFile(*kindFolder + "/" + *file, error);
    t_lastError = error;
    if (h) {
        handles.byKey.emplace(key, h);
        handles.byHandle.emplace(h, key);
    }
    return h;
}

} // namespace

Handle Get1Resource(ResType theType, ResID theID)
{
    return getResource(theType, theID, std::string());
}

Handle Get1NamedResource(ResType theType, ConstStr255Param name)
{
    if (!name || name[0] == 0) {
        t_lastError = resNotFound;
        return nullptr;
    }
    std::string text(reinterpret_cast<const char*>(name + 1), name[0]);
    if (text.find('\0') != std::string::npos) {
        t_lastError = resNotFound;
        return nullptr;
    }
    std::replace(text.begin(), text.end(), '/', ':');
    return getResource(theType, 0, text);
}

int _Get1ResourceFile(ResType theType, ResID theID)
{
    CFBundleRefNum map = -1;
    std::optional<std::string> kindFolder = kindFolderOfCurrentMap(theType, map, t_lastError);
    if (!kindFolder)
        return -1;
    std::optional<std::string> file = findResourceFile(*kindFolder, theID, std::string());
    if (!file) {
        t_lastError = resNotFound;
        return -1;
    }
    struct stat st;
    return openResourceFile(*kindFolder + "/" + *file, st, t_lastError);
}

void DetachResource(Handle theResource)
{
    MapHandles& handles = mapHandles();
    std::lock_guard<std::mutex> lock(handles.mutex);
    if (!handles.byHandle.count(theResource)) {
        t_lastError = resNotFound;
        return;
    }
    handles.forget(theResource);
    t_lastError = noErr;
}

void ReleaseResource(Handle theResource)
{
    MapHandles& handles = mapHandles();
    std::lock_guard<std::mutex> lock(handles.mutex);
    if (!handles.byHandle.count(theResource)) {
        t_lastError = resNotFound;
        return;
    }
    handles.forget(theResource);
    DisposeHandle(theResource);
    t_lastError = noErr;
}

OSErr ResError()
{
    return t_lastError;
}
