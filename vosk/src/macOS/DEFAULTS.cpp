#include "Vosk/DEFAULTS.h"

#include "Vosk/Authentication.h"

#include <CoreFoundation/CFBundle.h>
#include <CoreServices/Folders.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Orvo::Vosk::DETAIL {

std::string DEFAULTS::g_strUserDir;
const char* const DEFAULTS::g_uniqueString = "OrvoUniquePropertyUUID";
const char* const DEFAULTS::g_uniqueValue = "6F1C2B9E-4D3A-4E8B-9C7D-2A5F0B1E3D47";
const char* DEFAULTS::s_pToolPath = nullptr;

namespace {

// The tool: the one that ships in the application's bundle, beside its executable, else the
// system's. Looked up once, unless a test set s_pToolPath.
const char* toolPath()
{
    if (!DEFAULTS::s_pToolPath) {
        static const std::string s_bundled = [] {
            std::string path;
            CFBundleRef bundle = CFBundleGetMainBundle();
            if (CFURLRef url =
                    bundle ? CFBundleCopyAuxiliaryExecutableURL(bundle, CFSTR("defaults")) : nullptr) {
                UInt8 buffer[1024];
                if (CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer))
                    path = reinterpret_cast<const char*>(buffer);
                CFRelease(url);
            }
            return path;
        }();
        DEFAULTS::s_pToolPath = s_bundled.empty() ? "/usr/bin/defaults" : s_bundled.c_str();
    }
    return DEFAULTS::s_pToolPath;
}

// The Folder Manager's folder, or the empty text.
std::string findFolder(FSVolumeRefNum domain, OSType type, Boolean create)
{
    FSRef ref;
    UInt8 path[1024];
    if (FSFindFolder(domain, type, create, &ref) != noErr || FSRefMakePath(&ref, path, sizeof path) != noErr)
        return {};
    return reinterpret_cast<const char*>(path);
}

std::string withSlash(const std::string& folder)
{
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

bool isReadable(const std::string& path)
{
    return !path.empty() && access(path.c_str(), R_OK) == 0;
}

std::vector<char*> argumentVector(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(toolPath()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Runs the tool as this user with the arguments as they are (no shell reads them) and waits for
// it. True when it ended with status 0. The tool gets SIGPIPE at its default action, whatever
// this process does with it.
bool runTool(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv = argumentVector(arguments);
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return false;
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pid_t pid = 0;
    const bool started = posix_spawnattr_setsigdefault(&attributes, &pipe) == 0 &&
                         posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF) == 0 &&
                         posix_spawn(&pid, toolPath(), nullptr, &attributes, argv.data(), environ) == 0;
    posix_spawnattr_destroy(&attributes);
    if (!started)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the tool with administrator rights. True when it ran and wrote nothing back.
bool runToolWithPrivileges(const std::vector<std::string>& arguments, const char* complaint)
{
    AuthorizationRef authorization = Authentication::getAuthenticationInterface();
    if (!authorization) {
        Authentication::leavePrivilegedCall();
        return false;
    }
    std::vector<char*> argv = argumentVector(arguments);
    FILE* pipe = nullptr;
    OSStatus status = AuthorizationExecuteWithPrivileges(authorization, toolPath(),
                                                         kAuthorizationFlagDefaults, argv.data() + 1, &pipe);
    Authentication::leavePrivilegedCall();
    bool succeeded = status == errAuthorizationSuccess;
    if (pipe) {
        char line[256];
        if (std::fgets(line, sizeof line, pipe) && line[0] != '\0') {
            std::fputs(complaint, stderr);
            succeeded = false;
        }
        std::fclose(pipe);
    }
    return succeeded;
}

} // namespace

const std::string& DEFAULTS::getUserDir()
{
    if (g_strUserDir.empty()) {
        g_strUserDir = findFolder(kOnAppropriateDisk, kCurrentUserFolderType, kDontCreateFolder);
        if (g_strUserDir.empty()) {
            const char* home = std::getenv("HOME");
            g_strUserDir = home ? home : "";
        }
        if (g_strUserDir.size() >= 2 && g_strUserDir.back() == '/')
            g_strUserDir.pop_back();
    }
    return g_strUserDir;
}

std::string DEFAULTS::getUserPreferencesDir()
{
    if (getUserDir().empty())
        return {};
    // Made when missing, as the system's always exists.
    return withSlash(findFolder(kUserDomain, kPreferencesFolderType, kCreateFolder));
}

std::string DEFAULTS::getAllUsersPreferencesDir()
{
    return withSlash(findFolder(kLocalDomain, kPreferencesFolderType, kDontCreateFolder));
}

bool DEFAULTS::writeKeyValue(const std::string& domain, const std::string& key, const std::string& typeOption,
                             const std::string& value)
{
    return runToolWithPrivileges({"write", getAllUsersPreferencesDir() + domain, key, typeOption, value},
                                 "Error: writeKeyValue ...\n");
}

bool DEFAULTS::deleteKeyValue(const std::string& domain, const std::string& key, int scope)
{
    if (scope == eScopeUser || scope == eScopeAllUsers) {
        std::string folder = scope == eScopeUser ? getUserPreferencesDir() : getAllUsersPreferencesDir();
        if (folder.empty())
            return false;
        if (!key.empty())
            return runTool({"delete", folder + domain, key});
        std::string file = folder + domain + ".plist";
        return !isReadable(file) || std::remove(file.c_str()) == 0;
    }
    if (scope == eScopeAllUsersAdmin) {
        if (getAllUsersPreferencesDir().empty() ||
            !isReadable(getAllUsersPreferencesDir() + domain + ".plist"))
            return true;
        std::vector<std::string> arguments{"delete", getAllUsersPreferencesDir() + domain};
        if (!key.empty())
            arguments.push_back(key);
        return runToolWithPrivileges(arguments, "Error: deleteKeyValue ...\n");
    }
    return false;
}

} // namespace Orvo::Vosk::DETAIL
