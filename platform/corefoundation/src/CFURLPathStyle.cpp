/*
 * Converts between POSIX paths and colon paths with the help of a table of volumes. toPOSIX and
 * fromPOSIX choose by style; the colon style fetches the table from currentVolumes, which rebuilds
 * it when the mount table's generation differs from the cached one. colonToPOSIX may ask the disk
 * for the current folder and for the spelling of names, whereas posixToColon works on the text and
 * the table alone. Names are matched through nameKey, both when the table is built and when a
 * volume or a folder entry is looked up.
 */
#include "CFURLPathStyle.h"

#include <OrvoPlatform/MountInfo.h>

#include "CFStringInternal.h"
#include "CFUnicode.h"

#include <algorithm>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace orvo::platform::cf::pathstyle {

namespace {

// The closing '/' matters for the prefix test in isBelowVolumeFolder: it keeps "/mnt2/x" from
// counting as below "/mnt".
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
    // With folding, a composed "É" becomes "E" plus U+0301 and then "e" plus U+0301, the same key
    // that a decomposed "é" gives.
    std::u32string cps;
    if (!codePointsOf(utf8, cps))
        return {};
    std::u32string key = unicode::decomposeCanonical(cps);
    if (foldCase) {
        for (char32_t& cp : key)
            cp = unicode::foldCase(cp);
        // Folding goes one code point at a time and can leave a sequence that is not in canonical
        // form, so the key is decomposed once more.
        key = unicode::decomposeCanonical(key);
    }
    return key;
}

// ':' and '/' trade places between a POSIX name and a colon-style name.
std::string swapSeparators(std::string_view name)
{
    std::string out(name);
    // Going byte by byte is sound in UTF-8, where ':' and '/' do not occur inside a longer
    // sequence. The swap is its own inverse: "a:b" gives "a/b", and that gives "a:b" again.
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
    // The components are views into `path`, which must outlive them. "//a/b/" gives "a" and "b",
    // and "/" gives none.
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

// The result points into `volumes` and is valid as long as that vector is neither changed nor
// destroyed.
const Volume* findVolume(std::string_view name, const std::vector<Volume>& volumes)
{
    // Exact names are tried over the whole table first, so a near match earlier in the table
    // cannot hide an exact one.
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

bool isBelowVolumeFolder(const std::string& mountPoint)
{
    for (std::string_view folder : kVolumeFolders) {
        // The length test leaves out a mount point with nothing after the folder prefix. Deeper
        // ones such as "/media/u/USB" count too.
        if (mountPoint.size() > folder.size() && mountPoint.compare(0, folder.size(), folder) == 0)
            return true;
    }
    return false;
}

bool isASCII(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether `name` has the canonical decomposition `key`; an ASCII name is its own decomposition,
// which spares the decoding for most entries of a folder.
bool isEquivalent(std::string_view name, const std::u32string& key)
{
    if (!isASCII(name))
        return nameKey(name, false) == key;
    // For ASCII one byte is one code point, so the two sizes can be compared directly.
    return name.size() == key.size() &&
           std::equal(name.begin(), name.end(), key.begin(),
                      [](char c, char32_t cp) { return static_cast<char32_t>(c) == cp; });
}

// The entry of `folder` that is canonically equivalent to `name`, when there is exactly one.
// ASCII names are not looked up: only a few symbols (the Kelvin sign) decompose to ASCII.
bool findEquivalentEntry(const std::string& folder, std::string_view name, std::string& entry)
{
    if (isASCII(name))
        return false;
    std::u32string key = nameKey(name, false);
    if (key.empty())
        return false;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    // The loop goes on after a match because a second one makes the name ambiguous. `entry` is
    // overwritten on each match, so it has a meaning only when the result is true.
    int matches = 0;
    while (const dirent* item = readdir(dir)) {
        std::string_view candidate(item->d_name);
        if (candidate == "." || candidate == ".." || !isEquivalent(candidate, key))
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

} // namespace

std::vector<Volume> volumesFromMounts(const std::vector<orvo::platform::MountEntry>& mounts)
{
    std::vector<Volume> volumes{{kRootVolumeName, "/"}};
    // The root's key is entered first, so a mount called "file system" in any letter case cannot
    // take its name.
    std::vector<std::u32string> keys{nameKey(kRootVolumeName, true)};
    for (const orvo::platform::MountEntry& mount : mounts) {
        std::string mountPoint = mount.mountPoint;
        // With the end stripped, the text after the last '/' is the last component, and
        // Volume::mountPoint keeps its form.
        while (mountPoint.size() > 1 && mountPoint.back() == '/')
            mountPoint.pop_back();
        if (!isBelowVolumeFolder(mountPoint))
            continue;
        std::string name = swapSeparators(mountPoint.substr(mountPoint.rfind('/') + 1));
        std::u32string key = nameKey(name, true);
        // The first mount with a name wins: after "/media/u/USB", a mount at "/media/v/usb" has
        // the same key and is left out. A name that is not UTF-8 has an empty key and is left out
        // too.
        if (key.empty() || std::find(keys.begin(), keys.end(), key) != keys.end())
            continue;
        keys.push_back(key);
        volumes.push_back({std::move(name), std::move(mountPoint)});
    }
    return volumes;
}

std::vector<Volume> volumesFromMountInfo(std::string_view mountInfo)
{
    return volumesFromMounts(orvo::platform::parseMountInfo(mountInfo));
}

std::vector<Volume> currentVolumes()
{
    // Derived once per generation of the mount table; never destroyed, since paths convert during
    // static destruction.
    struct Cache {
        std::mutex mutex;
        uint64_t generation = 0;
        std::vector<Volume> volumes;
    };
    static auto* s_pCache = new Cache;
    orvo::platform::MountSnapshot mounts = orvo::platform::currentMounts();
    // Held until the return value is copied, so a rebuild by another thread cannot change the
    // vector during the copy. Callers get a table of their own.
    std::lock_guard<std::mutex> lock(s_pCache->mutex);
    if (s_pCache->generation != mounts.generation) {
        s_pCache->volumes = volumesFromMounts(mounts.entries);
        s_pCache->generation = mounts.generation;
    }
    return s_pCache->volumes;
}

bool colonToPOSIX(const std::string& colon, const std::vector<Volume>& volumes, std::string& posix)
{
    // A NUL would cut the path short in the C calls below.
    if (colon.empty() || colon.find('\0') != std::string::npos)
        return false;
    std::string base;
    std::string_view rest(colon);
    size_t firstColon = colon.find(':');
    // Three cases set `base` and leave the names in `rest`: ":a" starts at the current folder, "a"
    // is a volume or else a name in the current folder, and "V:a" starts at the mount point of V.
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
    // An empty `rest` comes from "V:" or ":", which name the folder itself and so count as ending
    // in ':'. The final ':' is removed so that the loop below does not see an empty last name.
    bool trailing = rest.empty() || rest.back() == ':';
    if (!rest.empty() && trailing)
        rest.remove_suffix(1);
    std::vector<std::string> names;
    if (!rest.empty()) {
        size_t i = 0;
        for (;;) {
            size_t end = rest.find(':', i);
            std::string_view name = rest.substr(i, end == std::string_view::npos ? end : end - i);
            // An empty name here comes from two ':' in a row, as in "V:a::b".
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
        // lstat does not follow links, so a link whose target is gone still counts as existing.
        // Once a name is neither there nor matched, the remaining names are appended as spelled,
        // without asking the disk, so paths to new files can be converted.
        if (exists && lstat(next.c_str(), &info) != 0) {
            std::string entry;
            if (findEquivalentEntry(path, name, entry))
                next = joinPOSIX(path, entry);
            else
                exists = false;
        }
        path = std::move(next);
    }
    // The path of "File System:" is "/" already and must not become "//".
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
        // Whole components are compared, so a volume at "/mnt/data" does not claim "/mnt/data2/x".
        // The size test must come before std::equal, which reads as many components as the mount
        // has. The root has depth 0 and fits every path, hence the test of `best` before its depth
        // is compared.
        if (mount.size() > components.size() || (best && mount.size() <= bestDepth) ||
            !std::equal(mount.begin(), mount.end(), components.begin()))
            continue;
        best = &volume;
        bestDepth = mount.size();
    }
    if (!best)
        return false;
    colon = best->name;
    // For "/media/u/USB Stick/a" the volume covers three components, so only "a" is appended,
    // giving "USB Stick:a".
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
        // The POSIX style passes the text on unchecked; a relative path is completed later, in
        // createFileURL.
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
        // isDirectory has no effect in this style, so a directory comes back without a trailing
        // '/'.
        return createStringFromUTF8(posix);
    case kCFURLHFSPathStyle: {
        std::string colon;
        if (!posixToColon(posix, isDirectory, currentVolumes(), colon))
            return nullptr;
        // posixToColon keeps the bytes of the names unchecked; a name that is not UTF-8 makes this
        // call return NULL.
        return createStringFromUTF8(colon);
    }
    default:
        return nullptr;
    }
}

} // namespace orvo::platform::cf::pathstyle
