// The file dialog over NSOpenPanel and NSSavePanel.
#include "Mirra/FileDialog.h"

#include <AppKit/NSSavePanel.h>
#include <Vosk/CFString.h>
#include <Vosk/FileTypeDescr.h>
#include <Vosk/FileTypeManager.h>
#include <Vosk/URI.h>

#include <CoreFoundation/CFArray.h>

namespace Orvo::Mirra {

namespace {

// The local CFString gives up its reference on return, so the result is retained and autoreleased
// to outlive it. Callers need an autorelease pool in place, which doModal provides.
NSString* stringOf(const std::string& text)
{
    Vosk::CFString string(text);
    return string.get() ? (NSString*)CFAutorelease(CFRetain(string.get())) : NSSTR("");
}

// The file type groups' extensions, and whether the standard all-files group is among them.
void applyFilter(NSSavePanel* panel, const std::vector<const Vosk::FileTypeGroupDescr*>& groups)
{
    const Vosk::FileTypeGroupDescr* allFiles =
        Vosk::FileTypeManager::getStdGroup(Vosk::FileTypeManager::eStdGroupAll);
    bool allowsOthers = false;
    std::vector<const void*> extensions;
    for (const Vosk::FileTypeGroupDescr* group : groups) {
        // Each group is first mapped to its registered description, so that the all-files group
        // can be recognised by comparing pointers.
        const Vosk::FileTypeGroupDescr* descr = Vosk::FileTypeManager::getGroupDescrFor(group);
        if (descr == allFiles) {
            allowsOthers = true;
            continue;
        }
        for (const Vosk::FileTypeDescr* type : descr->getTypes())
            for (const std::string& extension : type->getExtensions())
                extensions.push_back(stringOf(extension));
    }
    // With no extensions collected, as when the list holds only the all-files group, the panel's
    // allowed types are left alone. The vector holds unretained pointers, which the pool keeps
    // alive until the array retains them.
    if (!extensions.empty()) {
        CFArrayRef types = CFArrayCreate(nullptr, extensions.data(), static_cast<CFIndex>(extensions.size()),
                                         &kCFTypeArrayCallBacks);
        panel->setAllowedFileTypes((NSArray*)types);
        CFRelease(types);
    }
    panel->setAllowsOtherFileTypes(allowsOthers ? YES : NO);
}

// A null URL gives false and leaves out untouched, so m_result stays empty when the panel returns
// nothing usable.
bool fileNameOf(CFURLRef url, Vosk::FileName& out)
{
    return url && Vosk::URI(url).getFileName(out);
}

} // namespace

bool FileDialog::doModal(eFileAction action, WindowBase*)
{
    // The result is emptied first, so a cancelled dialog does not leave the name chosen in an
    // earlier run.
    m_result = Vosk::FileName();
    m_eAction = action;
    void* pool = objc_autoreleasePoolPush();
    NSSavePanel* panel = nullptr;
    switch (action) {
    case kOpenFile: {
        NSOpenPanel* open = NSOpenPanel::openPanel();
        open->setCanCreateDirectories(NO);
        open->setCanChooseFiles(YES);
        panel = open;
        break;
    }
    case kSaveFile:
        panel = NSSavePanel::savePanel();
        break;
    case kChooseFolder: {
        NSOpenPanel* open = NSOpenPanel::openPanel();
        open->setCanCreateDirectories(m_bCanCreateDirectories ? YES : NO);
        open->setCanChooseDirectories(YES);
        open->setAllowsMultipleSelection(NO);
        open->setCanChooseFiles(NO);
        open->setPrompt(NSSTR("Choose"));
        panel = open;
        break;
    }
    // This early return has to pop the pool itself, as the pop at the end is not reached.
    default:
        objc_autoreleasePoolPop(pool);
        return false;
    }
    if (m_bShowExtensions)
        panel->setExtensionHidden(NO);
    if (!m_strCaption.empty())
        panel->setTitle(stringOf(m_strCaption));
    if (m_initial.getMode() != Vosk::FileName::eModeUnset) {
        // Volume and directory together form an HFS-style path, hence the path style below; the
        // last argument marks it as a directory.
        const std::string folder = m_initial.getVolume() + m_initial.getDirectory();
        Vosk::CFString text(folder);
        if (CFURLRef url = text.get()
                               ? CFURLCreateWithFileSystemPath(nullptr, text.get(), kCFURLHFSPathStyle, true)
                               : nullptr) {
            panel->setDirectoryURL(url);
            CFRelease(url);
        }
        // Only a save panel has a name to propose, and only when the initial name denotes a file.
        // The selector is probed first, as a panel without it would raise an exception.
        if (action == kSaveFile && m_initial.getMode() == Vosk::FileName::eModeFile &&
            msg<BOOL>(panel, OBJC_SELECTOR("respondsToSelector:"), OBJC_SELECTOR("setNameFieldStringValue:")))
            panel->setNameFieldStringValue(stringOf(m_initial.getName() + m_initial.getExtension()));
    }
    if ((action == kOpenFile || action == kSaveFile) && !m_collGroups.empty())
        applyFilter(panel, m_collGroups);
    // The callback runs after the panel has been set up and before it is shown, so its changes win
    // over the settings above.
    if (action == kSaveFile && m_savePanelCallback)
        m_savePanelCallback(panel);

    const bool confirmed = panel->runModal() == NSModalResponseOK;
    if (confirmed) {
        if (action == kSaveFile) {
            if (fileNameOf(panel->URL(), m_result))
                Vosk::FileTypeManager::determineType(m_result);
        } else {
            // The cast holds because the actions that reach this branch, kOpenFile and
            // kChooseFolder, both created an NSOpenPanel. Only the first URL is used.
            NSArray* urls = static_cast<NSOpenPanel*>(panel)->URLs();
            CFURLRef first = urls && urls->count() ? (CFURLRef)urls->objectAtIndex(0) : nullptr;
            if (fileNameOf(first, m_result)) {
                // A file gets its type determined, while a chosen folder is given the standard
                // directory type directly.
                if (action == kOpenFile)
                    Vosk::FileTypeManager::determineType(m_result);
                else
                    m_result.setType(Vosk::FileTypeManager::getStdType(Vosk::FileTypeManager::eStdDirectory));
            }
        }
    }
    objc_autoreleasePoolPop(pool);
    return confirmed;
}

} // namespace Orvo::Mirra
