#pragma once
// DEFAULTS: the preferences files and folders of the settings store, and the system's defaults
// tool, which writes and deletes values of a domain in another process.
//
// The tool is started directly with an argument vector (posix_spawn), never through a shell, with
// SIGPIPE at its default action, and waited for; a tool that is missing, cannot be started or ends with a
// status other than 0 is a failure. Runs with administrator rights go through Authentication, whose lock they
// hold.
#include <string>

namespace Orvo::Vosk::DETAIL {

class DEFAULTS {
public:
    // Scopes of deleteKeyValue.
    enum : int { eScopeUser = 0, eScopeAllUsers = 1, eScopeAllUsersAdmin = 2 };

    // The user's home folder without a trailing "/" (unless it is "/"): the Folder Manager's
    // current-user folder, else $HOME, else empty. Looked up once and kept in g_strUserDir.
    static const std::string& getUserDir();
    // The folders of the user's and of the all-users preferences files, with a trailing "/": the
    // Folder Manager's preferences folders of the user's and the local domain. The user's is made
    // when missing, and empty when the home folder is unknown; the all-users one is empty when it
    // does not exist.
    static std::string getUserPreferencesDir();
    static std::string getAllUsersPreferencesDir();

    // Runs the tool with administrator rights: "write", the all-users file without ".plist",
    // `key`, `typeOption` ("-string", "-int") and `value`. True when it ran and reported nothing.
    static bool writeKeyValue(const std::string& domain, const std::string& key,
                              const std::string& typeOption, const std::string& value);
    // Deletes `key` of the domain in a scope, or with an empty key the whole domain. The user and
    // all-users scopes run the tool as the user ("delete", folder + domain, key) and succeed when
    // it ends with status 0; an empty key removes the domain's file instead (a file that cannot be
    // read counts as removed). The administrator scope runs the tool with administrator rights
    // when the all-users file can be read (true at once when not). Another scope is false.
    static bool deleteKeyValue(const std::string& domain, const std::string& key, int scope);

    static std::string g_strUserDir;
    static const char* const g_uniqueString; // the probe key of the administrator path
    static const char* const g_uniqueValue;  // and its value
    // The tool: null until first use, then the "defaults" beside the executable in the main bundle
    // (CFBundleCopyAuxiliaryExecutableURL), else "/usr/bin/defaults"; tests point it elsewhere.
    static const char* s_pToolPath;
};

} // namespace Orvo::Vosk::DETAIL
