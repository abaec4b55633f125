// defaults: the stand-in for the platform's preferences tool, as far as the layer's callers use it:
//
//   defaults delete <domain> <key>
//
// <domain> is a domain of the current user ("com.orvo.ControlPanel"), or the path of a domain's
// file without ".plist" in the user's or the all-users preferences folder
// (OrvoPlatform/PreferencesFolders.h). The key is deleted through Core Foundation preferences, so
// the file is rewritten as every other write of preferences is. Exit status 0 when the key was
// deleted, 1 when the domain or the key does not exist or the file could not be written, 2 for
// a command it does not know. The arguments are data: nothing here reads them as a command.
#include <CoreFoundation/CFPreferences.h>
#include <OrvoPlatform/PreferencesFolders.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Scope {
    std::string domain;
    CFStringRef user;
    CFStringRef host;
    std::string file;
};

// The domain and scope that <domain> names; false for a path outside both preferences folders.
bool scopeOf(const std::string& argument, Scope& scope)
{
    size_t slash = argument.find_last_of('/');
    if (slash == std::string::npos) {
        scope = {argument, kCFPreferencesCurrentUser, kCFPreferencesAnyHost,
                 orvo::platform::userPreferencesFolder() + "/" + argument + ".plist"};
        return true;
    }
    std::string folder = argument.substr(0, slash);
    scope.domain = argument.substr(slash + 1);
    scope.file = argument + ".plist";
    if (!folder.empty() && folder == orvo::platform::userPreferencesFolder()) {
        scope.user = kCFPreferencesCurrentUser;
        scope.host = kCFPreferencesAnyHost;
        return true;
    }
    if (!folder.empty() && folder == orvo::platform::anyUserPreferencesFolder()) {
        scope.user = kCFPreferencesAnyUser;
        scope.host = kCFPreferencesCurrentHost;
        return true;
    }
    return false;
}

CFStringRef createString(const std::string& text)
{
    return CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8);
}

int deleteKey(const std::string& domainArgument, const std::string& keyText)
{
    Scope scope;
    if (!scopeOf(domainArgument, scope) || scope.domain.empty() || access(scope.file.c_str(), F_OK) != 0) {
        std::fprintf(stderr, "Domain (%s) not found.\nDefaults have not been changed.\n",
                     domainArgument.c_str());
        return 1;
    }
    CFStringRef domain = createString(scope.domain);
    CFStringRef key = createString(keyText);
    int status = 1;
    if (domain && key) {
        CFPropertyListRef value = CFPreferencesCopyValue(key, domain, scope.user, scope.host);
        if (value) {
            CFRelease(value);
            CFPreferencesSetValue(key, nullptr, domain, scope.user, scope.host);
            status = CFPreferencesSynchronize(domain, scope.user, scope.host) ? 0 : 1;
        } else {
            std::fprintf(stderr, "Domain (%s) not found.\nDefaults have not been changed.\n",
                         (domainArgument + ", " + keyText).c_str());
        }
    }
    if (domain)
        CFRelease(domain);
    if (key)
        CFRelease(key);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "delete") == 0)
        return deleteKey(argv[2], argv[3]);
    std::fprintf(stderr, "usage: %s delete <domain> <key>\n", argc > 0 ? argv[0] : "defaults");
    return 2;
}
