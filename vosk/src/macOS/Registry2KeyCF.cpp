#include "Vosk/Registry2KeyCF.h"

#include "Vosk/Authentication.h"
#include "Vosk/Autolock.h"
#include "Vosk/CFString.h"
#include "Vosk/DEFAULTS.h"
#include "Vosk/Registry2.h"
#include "Vosk/UtfToUtf.h"

#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPreferences.h>
#include <CoreServices/Folders.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace Orvo::Vosk::DETAIL {

using orvo::corefoundation::detail::ScopedCFTypeRef;

namespace {

constexpr unsigned kWrites = Registry2::eModeWrite | Registry2::eModeCreate;

bool isReadable(const std::string& path)
{
    return !path.empty() && access(path.c_str(), R_OK) == 0;
}

bool synchronizeScope(CFStringRef domain, bool allUsers)
{
    return allUsers ? CFPreferencesSynchronize(domain, kCFPreferencesAnyUser, kCFPreferencesCurrentHost)
                    : CFPreferencesSynchronize(domain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

// Whether a new file can be made in the folder (ending in "/"), as a write of the preferences makes
// one there before it renames it over the file. The user's folder is made first when it is missing,
// as writing a preference would. The check gives nothing in the folder a name: it makes an unnamed
// file, gone when closed, or where the file system has none, asks whether this process may make
// names there. So a quit signal, on whatever thread it lands, leaves nothing behind, and no file or
// link already in the folder is opened. A folder that takes no new file is said on standard error,
// as changes will not be kept.
bool acceptsNewFile(const std::string& folder, bool userFolder)
{
    FSRef made;
    if (userFolder)
        FSFindFolder(kUserDomain, kPreferencesFolderType, kCreateFolder, &made);
    int error = 0;
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    else if (errno != EOPNOTSUPP && errno != EISDIR)
        error = errno;
    // No unnamed files on this file system (EISDIR: on a kernel that knows none).
    else if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        error = errno;
    if (error != 0) {
        std::fprintf(stderr, "Preferences: the folder %s takes no new file (%s); changes are not kept\n",
                     folder.c_str(), std::strerror(error));
        return false;
    }
    return true;
}

} // namespace

bool Registry2KeyCF::open(const std::string& domain, unsigned mode)
{
    close();
    Autolock lock;

    const unsigned m =
        Authentication::s_bProcessElevated ? mode & ~unsigned(Registry2::eModeDefaultsTool) : mode;
    const bool requireFile = (m & Registry2::eModeRead) && (m & Registry2::eModeRequireFile);
    const bool skipUserFile = requireFile && (m & Registry2::eModeSkipUserFile);
    const bool perUser = m & Registry2::eModeUser;
    const bool allUsers = m & Registry2::eModeAllUsers;
    const bool create = m & Registry2::eModeCreate;

    const std::string userDir = DEFAULTS::getUserPreferencesDir();
    const std::string allUsersDir = DEFAULTS::getAllUsersPreferencesDir();
    const std::string userFile = userDir.empty() ? std::string() : userDir + domain + ".plist";
    const std::string allUsersFile = allUsersDir.empty() ? std::string() : allUsersDir + domain + ".plist";

    bool found = false;
    uint32_t fallbackScope = 0;
    if ((requireFile && !skipUserFile) || perUser) {
        // Without a home folder there is no per-user domain; its files are not the all-users ones.
        // Nor is there one when the preferences folder cannot be made: the Folder Manager said
        // why as it tried.
        if (perUser && userDir.empty())
            return false;
        found = isReadable(userFile);
        if (perUser && !create && !found)
            return false;
        if (requireFile)
            fallbackScope = Registry2::eModeAllUsers;
    }
    if (allUsers || requireFile) {
        bool readable = isReadable(allUsersFile);
        if (allUsers && !create && !readable)
            return false;
        found = found || readable;
    }
    if (requireFile && !found)
        return false;

    m_strDomain = domain;
    m_uFlags = m;
    m_uFallbackScope = fallbackScope;
    m_bOpen = true;
    utf_to_utf_chseqref<UniChar, char> units(domain);
    m_domain.reset(CFStringCreateWithCharacters(nullptr, units.data(), static_cast<CFIndex>(units.size())));
    if (m_domain && (m & (Registry2::eModeRead | Registry2::eModeWrite)))
        synchronize();

    if (m & Registry2::eModeDefaultsTool) {
        if (!(m & kWrites))
            return isReadable(allUsersFile);
        if (!DEFAULTS::writeKeyValue(domain, DEFAULTS::g_uniqueString, "-string", DEFAULTS::g_uniqueValue))
            return false;
        synchronizeScope(m_domain.get(), true);
        if (DEFAULTS::deleteKeyValue(domain, DEFAULTS::g_uniqueString, DEFAULTS::eScopeAllUsersAdmin))
            synchronizeScope(m_domain.get(), true);
        return true;
    }
    if (m & Registry2::eModeRequireFile)
        return isReadable(allUsersFile) || isReadable(userFile);
    const std::string& folder = perUser ? userDir : allUsersDir;
    if (!create && !isReadable(folder + domain + ".plist"))
        return false;
    if (m & kWrites)
        return acceptsNewFile(folder, perUser);
    return true;
}

void Registry2KeyCF::close()
{
    if (m_domain) {
        if (m_bOpen && (m_uFlags & kWrites))
            synchronize();
        m_domain.reset();
    }
    m_strDomain.clear();
    m_uFlags = 0;
    m_uFallbackScope = 0;
    m_bOpen = false;
}

void Registry2KeyCF::flush() const
{
    if (m_domain && (m_uFlags & kWrites))
        synchronize();
}

bool Registry2KeyCF::synchronize() const
{
    return synchronizeScope(m_domain.get(), m_uFlags & Registry2::eModeAllUsers);
}

bool Registry2KeyCF::getS32ValueFromRef(int& value, const ScopedCFTypeRef<CFTypeRef>& ref)
{
    CFTypeRef cf = ref.get();
    if (!cf)
        return false;
    if (CFGetTypeID(cf) == CFBooleanGetTypeID()) {
        value = CFBooleanGetValue(static_cast<CFBooleanRef>(cf)) ? 1 : 0;
        return true;
    }
    if (CFGetTypeID(cf) != CFNumberGetTypeID())
        return false;
    CFNumberRef number = static_cast<CFNumberRef>(cf);
    switch (CFNumberGetType(number)) {
    case kCFNumberSInt8Type:
    case kCFNumberSInt16Type:
    case kCFNumberSInt32Type: {
        int32_t v = 0;
        CFNumberGetValue(number, kCFNumberSInt32Type, &v);
        value = v;
        return true;
    }
    case kCFNumberSInt64Type: {
        int64_t v = 0;
        CFNumberGetValue(number, kCFNumberSInt64Type, &v);
        value = static_cast<int32_t>(static_cast<uint32_t>(v));
        return true;
    }
    default:
        return false;
    }
}

bool Registry2KeyCF::copyValue(const std::string& name, bool allUsers, int& value) const
{
    CFString key(name);
    ScopedCFTypeRef<CFTypeRef> ref(
        allUsers
            ? CFPreferencesCopyValue(key, m_domain.get(), kCFPreferencesAnyUser, kCFPreferencesCurrentHost)
            : CFPreferencesCopyAppValue(key, m_domain.get()));
    return getS32ValueFromRef(value, ref);
}

bool Registry2KeyCF::getValue(const std::string& name, int& value) const
{
    if (!m_domain)
        return false;
    Autolock lock;
    int found = 0;
    bool isFound = copyValue(name, !(m_uFlags & Registry2::eModeUser), found);
    if (!isFound && (m_uFlags & Registry2::eModeRead) && (m_uFlags & Registry2::eModeRequireFile) &&
        m_uFallbackScope != 0)
        isFound = copyValue(name, true, found);
    if (isFound)
        value = found;
    return isFound;
}

bool Registry2KeyCF::storeValue(const std::string& name, int value)
{
    CFString key(name);
    ScopedCFTypeRef<CFNumberRef> number(CFNumberCreate(nullptr, kCFNumberSInt32Type, &value));
    if (m_uFlags & Registry2::eModeAllUsers)
        CFPreferencesSetValue(key, number.get(), m_domain.get(), kCFPreferencesAnyUser,
                              kCFPreferencesCurrentHost);
    else
        CFPreferencesSetAppValue(key, number.get(), m_domain.get());
    return synchronizeScope(m_domain.get(), m_uFlags & Registry2::eModeAllUsers);
}

bool Registry2KeyCF::setValue(const std::string& name, int value)
{
    if (!m_domain)
        return false;
    int previous = 0;
    const bool hadValue = getValue(name, previous);
    if (hadValue && previous == value)
        return true;

    if (m_uFlags & Registry2::eModeDefaultsTool) {
        Autolock lock;
        char text[16];
        std::snprintf(text, sizeof text, "%d", value);
        if (!DEFAULTS::writeKeyValue(m_strDomain, name, "-int", text))
            return false;
        if (m_uFlags & kWrites)
            synchronize();
        return true;
    }

    std::unique_lock<std::recursive_mutex> lock(Autolock::s_mutex);
    const bool stored = storeValue(name, value);
    if (!stored) {
        if (hadValue) {
            storeValue(name, previous);
        } else {
            // The new value stays in the preferences cache, where the tool's removal does not
            // reach it, until it is taken out there too.
            CFString key(name);
            if (m_uFlags & Registry2::eModeAllUsers)
                CFPreferencesSetValue(key, nullptr, m_domain.get(), kCFPreferencesAnyUser,
                                      kCFPreferencesCurrentHost);
            else
                CFPreferencesSetAppValue(key, nullptr, m_domain.get());
            lock.unlock();
            removeValue(name);
            lock.lock();
        }
    }
    return stored;
}

bool Registry2KeyCF::removeValue(const std::string& name)
{
    if (!m_domain)
        return false;
    Autolock lock;
    if (m_uFlags & Registry2::eModeDefaultsTool) {
        if (!DEFAULTS::deleteKeyValue(m_strDomain, name, DEFAULTS::eScopeAllUsersAdmin))
            return false;
        synchronizeScope(m_domain.get(), true);
        return true;
    }
    const bool allUsers = m_uFlags & Registry2::eModeAllUsers;
    if (!DEFAULTS::deleteKeyValue(m_strDomain, name,
                                  allUsers ? DEFAULTS::eScopeAllUsers : DEFAULTS::eScopeUser))
        return false;
    synchronizeScope(m_domain.get(), allUsers);
    return true;
}

} // namespace Orvo::Vosk::DETAIL
