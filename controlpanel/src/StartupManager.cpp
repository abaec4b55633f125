#include "StartupManager.h"

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>
#include <CoreServices/LSSharedFileList.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>

#ifndef ORVO_MAKER_DOMAIN_PREFIX
#error "ORVO_MAKER_DOMAIN_PREFIX (the maker's reverse-domain prefix) must be defined by the build"
#endif
#ifndef ORVO_CONTROLPANEL_LINK_NAME
#error "ORVO_CONTROLPANEL_LINK_NAME (the installed command's name) must be defined by the build"
#endif
#if !defined(ORVO_CONTROLPANEL_ENTRY_NAME) || !defined(ORVO_CONTROLPANEL_ENTRY_ICON) ||                      \
    !defined(ORVO_CONTROLPANEL_ENTRY_COMMENT)
#error                                                                                                       \
    "ORVO_CONTROLPANEL_ENTRY_NAME, _ICON and _COMMENT (the installed desktop entry's) must be defined by the build"
#endif

namespace DETAIL {
CFURLRef s_pBundleURL = nullptr;           // the main bundle's folder, canonical; owned
LSSharedFileListRef s_pFileList = nullptr; // the session's login items; owned
} // namespace DETAIL

namespace {

const char* const kStartMinimized = "StartMinimized";
const char* const kShowTooltips = "ShowTooltips";

// The main bundle's URL with its path made canonical, as resolved login items give theirs.
CFURLRef copyBundleURL()
{
    CFBundleRef bundle = CFBundleGetMainBundle();
    CFURLRef url = bundle ? CFBundleCopyBundleURL(bundle) : nullptr;
    if (!url)
        return nullptr;
    UInt8 path[PATH_MAX];
    char canonical[PATH_MAX];
    const bool found = CFURLGetFileSystemRepresentation(url, true, path, sizeof(path)) &&
                       realpath(reinterpret_cast<const char*>(path), canonical);
    CFRelease(url);
    if (!found)
        return nullptr;
    return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(canonical),
                                                   static_cast<CFIndex>(std::strlen(canonical)), true);
}

// What the login item starts: for an installed copy (<prefix>/share/<name>/<bundle>.app) the link
// <prefix>/bin/<link name> when it leads to this executable, so that the item names the installed
// command; else the bundle. Owned by the caller.
CFURLRef copyLoginItemURL()
{
    UInt8 bundle[PATH_MAX];
    std::string prefix;
    if (CFURLGetFileSystemRepresentation(DETAIL::s_pBundleURL, true, bundle, sizeof(bundle)))
        prefix = reinterpret_cast<const char*>(bundle);
    for (int up = 0; up < 3 && !prefix.empty(); ++up) {
        const size_t slash = prefix.rfind('/');
        prefix.erase(slash == std::string::npos ? 0 : slash);
    }
    const std::string link = prefix + "/bin/" ORVO_CONTROLPANEL_LINK_NAME;
    char target[PATH_MAX];
    char executable[PATH_MAX];
    if (prefix.empty() || !realpath(link.c_str(), target) || !realpath("/proc/self/exe", executable) ||
        std::strcmp(target, executable) != 0)
        return static_cast<CFURLRef>(CFRetain(DETAIL::s_pBundleURL));
    return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(link.data()),
                                                   static_cast<CFIndex>(link.size()), false);
}

// Calls `visit` with each item of the login items that resolves to the bundle, in order, until
// it answers false. False when no snapshot could be taken.
bool forEachBundleItem(const std::function<bool(LSSharedFileListItemRef)>& visit)
{
    CFArrayRef snapshot = LSSharedFileListCopySnapshot(DETAIL::s_pFileList, nullptr);
    if (!snapshot)
        return false;
    for (CFIndex i = 0; i < CFArrayGetCount(snapshot); ++i) {
        auto item =
            static_cast<LSSharedFileListItemRef>(const_cast<void*>(CFArrayGetValueAtIndex(snapshot, i)));
        CFURLRef resolved = nullptr;
        if (LSSharedFileListItemResolve(item, 0, &resolved, nullptr) != noErr || !resolved)
            continue;
        const bool isBundle = CFEqual(resolved, DETAIL::s_pBundleURL);
        CFRelease(resolved);
        if (isBundle && !visit(item))
            break;
    }
    CFRelease(snapshot);
    return true;
}

} // namespace

StartupManager& StartupManager::get()
{
    static StartupManager s_manager;
    return s_manager;
}

std::string StartupManager::domain()
{
    return std::string(ORVO_MAKER_DOMAIN_PREFIX) + "ControlPanel";
}

StartupManager::StartupManager()
{
    m_key.createData();
    if (!DETAIL::s_pBundleURL)
        DETAIL::s_pBundleURL = copyBundleURL();
    DETAIL::s_pFileList = LSSharedFileListCreate(nullptr, kLSSharedFileListSessionLoginItems, nullptr);
    m_bLoginItems = DETAIL::s_pBundleURL && DETAIL::s_pFileList;
    m_bValid = m_key.open(domain(), 0x1 | 0x2 | 0x4 | 0x8) && m_bLoginItems;
}

StartupManager::~StartupManager()
{
    if (DETAIL::s_pBundleURL)
        CFRelease(DETAIL::s_pBundleURL);
    DETAIL::s_pBundleURL = nullptr;
    if (DETAIL::s_pFileList)
        CFRelease(DETAIL::s_pFileList);
    DETAIL::s_pFileList = nullptr;
    m_key.disposeData();
}

// The getters read the key whenever it is open on its domain: a preferences folder that takes no
// new file (read-only) fails the opening's write check, yet what it holds is still what is stored.
bool StartupManager::getStartMinimized() const
{
    bool value = false;
    return m_key.getValueBool(kStartMinimized, value) && value;
}

void StartupManager::setStartMinimized(bool startMinimized)
{
    if (!m_bValid)
        return;
    m_key.setValueBool(kStartMinimized, startMinimized);
    m_key.flush();
}

bool StartupManager::getShowTooltips() const
{
    bool value = true;
    m_key.getValueBool(kShowTooltips, value);
    return value;
}

void StartupManager::setShowTooltips(bool showTooltips)
{
    if (!m_bValid)
        return;
    m_key.setValueBool(kShowTooltips, showTooltips);
    m_key.flush();
}

bool StartupManager::getAutostart() const
{
    if (!m_bLoginItems)
        return false;
    bool found = false;
    forEachBundleItem([&](LSSharedFileListItemRef) {
        found = true;
        return false;
    });
    return found;
}

void StartupManager::setAutostart(bool autostart)
{
    // The login item does not depend on the preferences: a folder that takes neither is said by
    // each.
    if (!m_bLoginItems || autostart == getAutostart())
        return;
    if (autostart) {
        // The login item's entry names the program as its installed desktop entry does.
        const void* keys[] = {kLSSharedFileListLoginItemHidden, kOrvoLoginItemIconName,
                              kOrvoLoginItemComment};
        const void* values[] = {kCFBooleanTrue, CFSTR(ORVO_CONTROLPANEL_ENTRY_ICON),
                                CFSTR(ORVO_CONTROLPANEL_ENTRY_COMMENT)};
        CFDictionaryRef properties = CFDictionaryCreate(
            nullptr, keys, values, 3, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
        CFURLRef url = copyLoginItemURL();
        LSSharedFileListItemRef item = LSSharedFileListInsertItemURL(
            DETAIL::s_pFileList, kLSSharedFileListItemLast, CFSTR(ORVO_CONTROLPANEL_ENTRY_NAME), nullptr, url,
            properties, nullptr);
        CFRelease(url);
        if (item)
            CFRelease(item);
        CFRelease(properties);
        return;
    }
    forEachBundleItem([](LSSharedFileListItemRef item) {
        LSSharedFileListItemRemove(DETAIL::s_pFileList, item);
        return false;
    });
}
