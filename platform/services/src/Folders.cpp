// FSFindFolder over the XDG base and user directories.
#include <CoreServices/Folders.h>

#include "FileManagerInternal.h"
#include "OrvoPlatform/PreferencesFolders.h"
#include "OrvoPlatform/RegularFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// user-dirs.dirs files larger than this are not read.
constexpr size_t kMaxUserDirsSize = 64 * 1024;

bool isAbsolute(const char* path)
{
    return path && path[0] == '/';
}

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    if (isAbsolute(home))
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        isAbsolute(result->pw_dir))
        return result->pw_dir;
    return {};
}

// $<variable> when it is an absolute path, else `home` + `fallback`.
std::string baseFolder(const char* variable, const std::string& home, const char* fallback)
{
    const char* value = std::getenv(variable);
    if (isAbsolute(value))
        return value;
    return home.empty() ? std::string() : home + fallback;
}

// The value of XDG_<key>_DIR in user-dirs.dirs: a line XDG_<key>_DIR="$HOME/..." or
// XDG_<key>_DIR="/...", with backslash escapes. Empty when the file or the line is missing or
// malformed.
std::string userDirectory(const std::string& home, const std::string& key)
{
    std::string config = baseFolder("XDG_CONFIG_HOME", home, "/.config");
    if (config.empty())
        return {};
    std::string text;
    if (orvo::platform::readRegularFile(config + "/user-dirs.dirs", kMaxUserDirsSize, text) !=
        orvo::platform::FileRead::Read)
        return {};

    std::string name = "XDG_" + key + "_DIR=\"";
    std::string found;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(start, end - start);
        start = end + 1;
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line.compare(first, name.size(), name) != 0)
            continue;
        std::string value;
        bool closed = false;
        for (size_t i = first + name.size(); i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value += line[i];
            }
        }
        if (!closed)
            continue;
        if (value == "$HOME")
            found = home;
        else if (value.compare(0, 6, "$HOME/") == 0)
            found = home.empty() ? std::string() : home + value.substr(5);
        else if (!value.empty() && value[0] == '/')
            found = value;
        // The last valid line wins, as the user-dirs tools read the file.
    }
    return found;
}

std::string userFolder(const std::string& home, const std::string& key, const char* fallback)
{
    std::string folder = userDirectory(home, key);
    return folder.empty() && !home.empty() ? home + fallback : folder;
}

bool isUserDomain(FSVolumeRefNum domain)
{
    return domain == kUserDomain || domain == kOnAppropriateDisk;
}

// The folder for `type` in `domain`, or the empty text.
std::string folderFor(FSVolumeRefNum domain, OSType type, const std::string& home)
{
    switch (type) {
    case kCurrentUserFolderType:
        return home;
    case kDocumentsFolderType:
        return isUserDomain(domain) ? userFolder(home, "DOCUMENTS", "/Documents") : std::string();
    case kMusicDocumentsFolderType:
        return isUserDomain(domain) ? userFolder(home, "MUSIC", "/Music") : std::string();
    case kPictureDocumentsFolderType:
        return isUserDomain(domain) ? userFolder(home, "PICTURES", "/Pictures") : std::string();
    case kSharedUserDataFolderType:
        return userFolder(home, "PUBLICSHARE", "/Public");
    case kApplicationsFolderType:
        if (domain == kUserDomain)
            return home.empty() ? std::string() : home + "/Applications";
        if (domain == kLocalDomain || domain == kOnAppropriateDisk || domain == kSystemDomain)
            return "/opt";
        return {};
    case kApplicationSupportFolderType:
        if (domain == kUserDomain)
            return baseFolder("XDG_DATA_HOME", home, "/.local/share");
        if (domain == kLocalDomain || domain == kOnAppropriateDisk)
            return "/usr/local/share";
        if (domain == kSystemDomain)
            return "/usr/share";
        return {};
    case kPreferencesFolderType:
        if (isUserDomain(domain))
            return orvo::platform::userPreferencesFolder();
        if (domain == kLocalDomain || domain == kSystemDomain)
            return orvo::platform::anyUserPreferencesFolder();
        return {};
    default:
        return {};
    }
}

// Makes `path` and its missing parents.
bool makeFolders(const std::string& path, mode_t mode)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash), mode))
        return false;
    return mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

} // namespace

OSErr FSFindFolder(FSVolumeRefNum vRefNum, OSType folderType, Boolean createFolder, FSRef* foundRef)
{
    if (!foundRef)
        return paramErr;
    std::string home = homeFolder();
    std::string folder = folderFor(vRefNum, folderType, home);
    if (folder.empty())
        return fnfErr;
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) {
        if (!createFolder)
            return fnfErr;
        bool belowHome = !home.empty() && folder.compare(0, home.size() + 1, home + "/") == 0;
        bool made = folderType == kPreferencesFolderType && isUserDomain(vRefNum)
                        ? orvo::platform::makeUserPreferencesFolder() // as a write of preferences makes it
                        : makeFolders(folder, belowHome ? 0700 : 0755);
        if (!made)
            return orvo::platform::services::errorFromErrno(errno);
    }
    Boolean isDirectory = false;
    OSStatus status = FSPathMakeRef(reinterpret_cast<const UInt8*>(folder.c_str()), foundRef, &isDirectory);
    if (status != noErr)
        return static_cast<OSErr>(status);
    return isDirectory ? noErr : fnfErr;
}
