#include "CFURLPathStyle.h"

#include "CFStringInternal.h"
#include "CFUnicode.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvo::cf::pathstyle {

namespace {

constexpr std::string_view kVolumeFolders[] = {"/media/", "/run/media/", "/mnt/"};

// The code points of UTF-8 text; false when it is not valid UTF-8.
bool codePointsOf(std::string_view utf8, std::u32string& out)
{
    std::vector<UniChar> units;
    if (!unicode::decodeUTF8(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(), units))
        return false;
    out = unicode::codePoints(units.data(), units.size());
    return true;
}

// What two names share when they are canonically equivalent (and, with `foldCase`, equal but for
// letter case): the canonical decomposition, case-folded on request. Empty for text that is not
// UTF-8, which then matches nothing.
std::u32string nameKey(std::string_view utf8, bool foldCase)
{
    std::u32string cps;
    if (!codePointsOf(utf8, cps))
        return {};
    std::u32string key = unicode::decomposeCanonical(cps);
    if (foldCase) {
        for (char32_t& cp : key)
            cp = unicode::foldCase(cp);
        key = unicode::decomposeCanonical(key);
    }
    return key;
}

// ':' and '/' trade places between a POSIX name and a colon-style name.
std::string swapSeparators(std::string_view name)
{
    std::string out(name);
    for (char& c : out) {
        if (c == ':')
            c = '/';
        else if (c == '/')
            c = ':';
    }
    return out;
}

// The components of a POSIX path; repeated '/' count as one.
std::vector<std::string_view> posixComponents(std::string_view path)
{
    std::vector<std::string_view> components;
    size_t i = 0;
    while (i < path.size()) {
        size_t end = path.find('/', i);
        end = end == std::string_view::npos ? path.size() : end;
        if (end > i)
            components.push_back(path.substr(i, end - i));
        i = end + 1;
    }
    return components;
}

std::string joinPOSIX(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    return path.append(name);
}

const Volume* findVolume(std::string_view name, const std::vector<Volume>& volumes)
{
    for (const Volume& volume : volumes) {
        if (volume.name == name)
            return &volume;
    }
    std::u32string key = nameKey(name, true);
    if (key.empty())
        return nullptr;
    for (const Volume& volume : volumes) {
        if (nameKey(volume.name, true) == key)
            return &volume;
    }
    return nullptr;
}

// A mountinfo field with its octal escapes (\040 for a space) decoded.
std::string unescapeMountField(std::string_view field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && field.size() - i >= 4 && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>((field[i + 1] - '0') << 6 | (field[i + 2] - '0') << 3 |
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// The mount point of a mountinfo line (its fifth field), or the empty text.
std::string mountPointOf(std::string_view line)
{
    size_t start = 0;
    for (int field = 0; field < 4; ++field) {
        start = line.find(' ', start);
        if (start == std::string_view::npos)
            return {};
        ++start;
    }
    size_t end = line.find(' ', start);
    return unescapeMountField(line.substr(start, end == std::string_view::npos ? end : end - start));
}

bool isBelowVolumeFolder(const std::string& mountPoint)
{
    for (std::string_view folder : kVolumeFolders) {
        if (mountPoint.size() > folder.size() && mountPoint.compare(0, folder.size(), folder) == 0)
            return true;
    }
    return false;
}

// The entry of `folder` that is canonically equivalent to `name`, when there is exactly one.
bool findEquivalentEntry(const std::string& folder, std::string_view name, std::string& entry)
{
    std::u32string key = nameKey(name, false);
    if (key.empty())
        return false;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    int matches = 0;
    while (const dirent* item = readdir(dir)) {
        std::string_view candidate(item->d_name);
        if (candidate == "." || candidate == ".." || nameKey(candidate, false) != key)
            continue;
        entry.assign(candidate);
        ++matches;
    }
    closedir(dir);
    return matches == 1;
}

bool currentFolder(std::string& path)
{
    char buffer[4096];
    if (!getcwd(buffer, sizeof buffer))
        return false;
    path = buffer;
    return true;
}

// The process's mount table, read again when the kernel reports a change on the open file.
struct MountTable {
    std::mutex mutex;
    int fd = -1;
    bool loaded = false;
    std::vector<Volume> volumes;
};

std::string readWholeFile(int fd)
{
    std::string text;
    if (lseek(fd, 0, SEEK_SET) != 0)
        return text;
    char buffer[8192];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

} // namespace

std::vector<Volume> volumesFromMountInfo(std::string_view mountInfo)
{
    std::vector<Volume> volumes{{kRootVolumeName, "/"}};
    std::vector<std::u32string> keys{nameKey(kRootVolumeName, true)};
    size_t start = 0;
    while (start < mountInfo.size()) {
        size_t end = mountInfo.find('\n', start);
        end = end == std::string_view::npos ? mountInfo.size() : end;
        std::string mountPoint = mountPointOf(mountInfo.substr(start, end - start));
        start = end + 1;
        while (mountPoint.size() > 1 && mountPoint.back() == '/')
            mountPoint.pop_back();
        if (!isBelowVolumeFolder(mountPoint))
            continue;
        std::string name = swapSeparators(mountPoint.substr(mountPoint.rfind('/') + 1));
        std::u32string key = nameKey(name, true);
        if (key.empty() || std::find(keys.begin(), keys.end(), key) != keys.end())
            continue;
        keys.push_back(key);
        volumes.push_back({std::move(name), std::move(mountPoint)});
    }
    return volumes;
}

std::vector<Volume> currentVolumes()
{
    static auto* s_pTable = new MountTable; // never destroyed: paths convert during static destruction
    std::lock_guard<std::mutex> lock(s_pTable->mutex);
    if (s_pTable->fd < 0) {
        s_pTable->fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        s_pTable->loaded = false;
    }
    if (s_pTable->fd < 0)
        return volumesFromMountInfo({});
    pollfd events{s_pTable->fd, POLLPRI, 0};
    bool changed = poll(&events, 1, 0) > 0 && (events.revents & (POLLPRI | POLLERR));
    if (!s_pTable->loaded || changed) {
        s_pTable->volumes = volumesFromMountInfo(readWholeFile(s_pTable->fd));
        s_pTable->loaded = true;
    }
    return s_pTable->volumes;
}

bool colonToPOSIX(const std::string& colon, const std::vector<Volume>& volumes, std::string& posix)
{
    if (colon.empty() || colon.find('\0') != std::string::npos)
        return false;
    std::string base;
    std::string_view rest(colon);
    size_t firstColon = colon.find(':');
    if (firstColon == 0) {
        if (!currentFolder(base))
            return false;
        rest.remove_prefix(1);
    } else if (firstColon == std::string::npos) {
        if (const Volume* volume = findVolume(colon, volumes)) {
            posix = volume->mountPoint;
            return true;
        }
        if (!currentFolder(base))
            return false;
    } else {
        const Volume* volume = findVolume(rest.substr(0, firstColon), volumes);
        if (!volume)
            return false;
        base = volume->mountPoint;
        rest.remove_prefix(firstColon + 1);
    }

    // "Volume:" and ":" name folders; "Volume::" and ":::" have an empty name.
    if (!rest.empty() && rest.front() == ':')
        return false;
    bool trailing = rest.empty() || rest.back() == ':';
    if (!rest.empty() && trailing)
        rest.remove_suffix(1);
    std::vector<std::string> names;
    if (!rest.empty()) {
        size_t i = 0;
        for (;;) {
            size_t end = rest.find(':', i);
            std::string_view name = rest.substr(i, end == std::string_view::npos ? end : end - i);
            if (name.empty() || name == "." || name == "..")
                return false;
            names.push_back(swapSeparators(name));
            if (end == std::string_view::npos)
                break;
            i = end + 1;
        }
    }

    std::string path = base;
    bool exists = true; // while the path so far names an item, missing names are looked up in it
    for (const std::string& name : names) {
        std::string next = joinPOSIX(path, name);
        struct stat info;
        if (exists && lstat(next.c_str(), &info) != 0) {
            std::string entry;
            if (findEquivalentEntry(path, name, entry))
                next = joinPOSIX(path, entry);
            else
                exists = false;
        }
        path = std::move(next);
    }
    if (trailing && path.back() != '/')
        path += '/';
    posix = std::move(path);
    return true;
}

bool posixToColon(const std::string& posix, bool isDirectory, const std::vector<Volume>& volumes,
                  std::string& colon)
{
    if (posix.empty() || posix[0] != '/')
        return false;
    std::vector<std::string_view> components = posixComponents(posix);
    for (std::string_view component : components) {
        if (component == "." || component == "..")
            return false;
    }
    const Volume* best = nullptr;
    size_t bestDepth = 0;
    for (const Volume& volume : volumes) {
        std::vector<std::string_view> mount = posixComponents(volume.mountPoint);
        if (mount.size() > components.size() || (best && mount.size() <= bestDepth) ||
            !std::equal(mount.begin(), mount.end(), components.begin()))
            continue;
        best = &volume;
        bestDepth = mount.size();
    }
    if (!best)
        return false;
    colon = best->name;
    for (size_t i = bestDepth; i < components.size(); ++i)
        colon.append(":").append(swapSeparators(components[i]));
    if (isDirectory)
        colon += ':';
    return true;
}

bool toPOSIX(CFStringRef path, CFURLPathStyle style, std::string& posix)
{
    switch (style) {
    case kCFURLPOSIXPathStyle:
        return utf8Of(path, posix);
    case kCFURLHFSPathStyle: {
        std::string colon;
        return utf8Of(path, colon) && colonToPOSIX(colon, currentVolumes(), posix);
    }
    default:
        return false;
    }
}

CFStringRef fromPOSIX(const std::string& posix, bool isDirectory, CFURLPathStyle style)
{
    switch (style) {
    case kCFURLPOSIXPathStyle:
        return createStringFromUTF8(posix);
    case kCFURLHFSPathStyle: {
        std::string colon;
        if (!posixToColon(posix, isDirectory, currentVolumes(), colon))
            return nullptr;
        return createStringFromUTF8(colon);
    }
    default:
        return nullptr;
    }
}

} // namespace orvo::cf::pathstyle
